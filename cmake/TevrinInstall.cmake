# SPDX-License-Identifier: MIT
# Installation: headers (with the generated export header), the library, a
# CMake package (find_package(Tevrin CONFIG) -> Tevrin::tevrin) and tevrin.pc.
#
# Two components, as distributions split a library: Runtime is what programs
# load (the versioned shared library and its SONAME link, or the DLL);
# Development is what building against it takes (headers, the unversioned .so
# link, the import or static library, the CMake package and tevrin.pc). A
# plain `cmake --install` installs both.

set(TEVRIN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tevrin CACHE STRING
  "Where the CMake package files are installed, relative to the prefix")

install(TARGETS tevrin
  EXPORT TevrinTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tevrin
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/tevrin/export.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tevrin
  COMPONENT Development)

install(EXPORT TevrinTargets
  NAMESPACE Tevrin::
  DESTINATION ${TEVRIN_INSTALL_CMAKEDIR}
  COMPONENT Development)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/TevrinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TevrinConfig.cmake
  INSTALL_DESTINATION ${TEVRIN_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/TevrinConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/TevrinConfig.cmake
  ${PROJECT_BINARY_DIR}/TevrinConfigVersion.cmake
  DESTINATION ${TEVRIN_INSTALL_CMAKEDIR}
  COMPONENT Development)

# The .pc file finds the prefix from its own place, so that an install with
# `cmake --install --prefix <dir>` is right wherever it lands; absolute
# install dirs are used as they are.
file(RELATIVE_PATH TEVRIN_PC_PREFIX_FROM_PCFILE
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TEVRIN_PC_PREFIX_FROM_PCFILE "${TEVRIN_PC_PREFIX_FROM_PCFILE}")
# libdir hangs off exec_prefix and includedir off prefix, as pkg-config users
# expect when they override either variable.
foreach(dir LIBDIR INCLUDEDIR)
  set(base prefix)
  if(dir STREQUAL "LIBDIR")
    set(base exec_prefix)
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TEVRIN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TEVRIN_PC_${dir} "\${${base}}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tevrin.pc.in
  ${PROJECT_BINARY_DIR}/tevrin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tevrin.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# A Windows install is a folder that travels as it is (the zip): the licence,
# the README and the change log sit at its top. The Debian packages carry the
# licence in their copyright files instead (TevrinPackaging.cmake).
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION .
    COMPONENT Runtime)
endif()
