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

# The HTML reference (the 'docs' target's output) is the Documentation
# component, installed only when asked for (`--component Documentation`, and
# by the packages), since a plain build does not make it: to
# share/doc/libtevrin-doc/html on Linux, where it is the Debian package of
# that name, and to share/doc/Tevrin/html elsewhere. A build that does not
# make the reference can install one made by another build of the same
# sources (TEVRIN_REFERENCE_HTML_DIR): the Windows zip's nested cross build
# takes its host build's.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TEVRIN_INSTALL_REFERENCEDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libtevrin-doc/html)
else()
  set(TEVRIN_INSTALL_REFERENCEDIR ${CMAKE_INSTALL_DOCDIR}/html)
endif()
set(TEVRIN_REFERENCE_HTML_DIR "" CACHE PATH
  "An HTML reference of these sources built elsewhere, installed as the Documentation component")

# tevrin_install_reference(<html-dir>): the install rules of the reference
# in <html-dir>, which says what to build when it is missing at install time.
function(tevrin_install_reference html_dir)
  install(CODE "
    if(NOT EXISTS \"${html_dir}/index.html\")
      message(FATAL_ERROR \"The HTML reference is not built (${html_dir}): build the 'docs' target \"
        \"first, which needs Doxygen (Debian: apt-get install doxygen)\")
    endif()"
    COMPONENT Documentation EXCLUDE_FROM_ALL)
  install(DIRECTORY ${html_dir}/
    DESTINATION ${TEVRIN_INSTALL_REFERENCEDIR}
    COMPONENT Documentation EXCLUDE_FROM_ALL)
endfunction()
if(TEVRIN_REFERENCE_HTML_DIR)
  tevrin_install_reference(${TEVRIN_REFERENCE_HTML_DIR})
endif()
