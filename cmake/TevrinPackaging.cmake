# SPDX-License-Identifier: MIT
# Packages, made with CPack (`cmake --workflow --preset package` puts them in
# build/package):
#
# - On Linux, Debian packages split as Debian splits a shared library:
#   libtevrin<abi> holds the versioned library under its SONAME (so that 0.1
#   and 0.2 install side by side) and libtevrin-dev the headers, the
#   unversioned .so link, the CMake package and tevrin.pc, depending on
#   exactly its own build of the runtime package. They are the Runtime and
#   Development install components. libtevrin<abi>-dbgsym holds the
#   library's debug information, libtevrin-doc the HTML reference (the
#   Documentation component).
# - For Windows (a MinGW-w64 build), a zip of every component: tevrin.dll, its
#   import library, the headers, the CMake package, tevrin.pc, the HTML
#   reference, the licence, the README and the change log.
# - The source archive (CPackSourceConfig.cmake): the files of the source tree
#   without build trees and editor files.
#
# A Linux build can make the Windows zip as well, through a nested cross build
# (TEVRIN_PACKAGE_WINDOWS, below).

set(CPACK_PACKAGE_NAME tevrin)
set(CPACK_PACKAGE_VENDOR "The Tevrin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL Runtime Development)
# The HTML reference, where this build makes it or is given one.
if(TEVRIN_BUILD_DOCS OR TEVRIN_REFERENCE_HTML_DIR)
  list(APPEND CPACK_COMPONENTS_ALL Documentation)
endif()
# Values reach the CPack configuration files as written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/TevrinCPackOptions.cmake)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tevrin-${PROJECT_VERSION})
# The source tree as a clone holds it: no build trees, VCS data or editor files
# (as .gitignore), as regular expressions on full paths.
set(CPACK_SOURCE_IGNORE_FILES
  "/\\.git(/|$)" "/build/" "/build-[^/]*/" "/out/" "/install/" "/\\.cache/" "\\.swp$" "/compile_commands\\.json$")

set(TEVRIN_PACKAGE_MAINTAINER "The Tevrin developers <tevrin@example.org>" CACHE STRING
  "Maintainer of the Debian packages, as \"Name <address>\"")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  # One zip, installed component by component: the reference installs only
  # when its component is named.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME tevrin-${PROJECT_VERSION}-win64)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEVRIN_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SOURCE tevrin)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

  # The runtime package is named after the SONAME, as Debian names library
  # packages (libtevrin.so.0.1: libtevrin0.1). Its dependencies come from
  # dpkg-shlibdeps; its shlibs file tells programs built against it to
  # depend on at least this version; its trigger has the loader's cache
  # updated after it is installed or removed.
  set(runtime_package libtevrin${TEVRIN_ABI_VERSION})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${runtime_package})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
  # Without maintainer scripts: CPack's ldconfig calls are taken out after
  # it has built the packages (cmake/debian/finish-packages.cmake).
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish-packages.cmake)
  # The library's debug information goes into libtevrin<abi>-dbgsym, under
  # /usr/lib/debug/.build-id, where debuggers look it up by the library's
  # build ID: the library is compiled with it whatever the build type, CPack
  # is left to strip what it splits off (CPACK_STRIP_FILES would strip it
  # first), and the -dbgsym package depends on exactly its own build of the
  # runtime package.
  target_compile_options(tevrin PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-g>)
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The first line of each description is the package's synopsis.
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "C++17 support library: strings, arrays, lists, handler chains, lexer
Tevrin is a small C++17 support library: a reference-counted copy-on-write
string and a string sequence, growable arrays of untyped pointers, a
doubly-linked list guarded by a lock the application plugs in, self-linking
nodes narrowed without RTTI, a chain of labelled handlers and a streaming
longest-match lexer for fixed patterns.
.
This package holds the shared library.")

  # The development package needs its own build of the runtime package:
  # the .so link points at that very file.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtevrin-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files for the Tevrin C++17 support library
Tevrin is a small C++17 support library: a reference-counted copy-on-write
string and a string sequence, growable arrays of untyped pointers, a
doubly-linked list guarded by a lock the application plugs in, self-linking
nodes narrowed without RTTI, a chain of labelled handlers and a streaming
longest-match lexer for fixed patterns.
.
This package holds the headers, the CMake package (find_package(Tevrin))
and the pkg-config file (tevrin.pc).")

  # The HTML reference, under /usr/share/doc/libtevrin-doc/html; the same
  # for every architecture.
  set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_NAME libtevrin-doc)
  set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SECTION doc)
  set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_DOCUMENTATION_DESCRIPTION "reference of the Tevrin C++17 support library (HTML)
Tevrin is a small C++17 support library: a reference-counted copy-on-write
string and a string sequence, growable arrays of untyped pointers, a
doubly-linked list guarded by a lock the application plugs in, self-linking
nodes narrowed without RTTI, a chain of labelled handlers and a streaming
longest-match lexer for fixed patterns.
.
This package holds the HTML reference: every class and operation, with the
guide to each part of the library.")

  # Every Debian package carries its copyright file and changelog in
  # /usr/share/doc/<package>. They install only with their component, that
  # is into packages, never with a plain `cmake --install`.
  set(TEVRIN_DEB_SOURCE tevrin)
  set(TEVRIN_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  # Honours SOURCE_DATE_EPOCH, for reproducible packages.
  string(TIMESTAMP TEVRIN_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${changelog} @ONLY)
  find_program(TEVRIN_GZIP_EXECUTABLE gzip)
  if(TEVRIN_GZIP_EXECUTABLE)
    # -n: no name or time stamp in the header; -9: as Debian compresses.
    execute_process(COMMAND ${TEVRIN_GZIP_EXECUTABLE} -9nc ${changelog}
      OUTPUT_FILE ${changelog}.gz RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${changelog}")
    endif()
    foreach(component IN LISTS CPACK_COMPONENTS_ALL)
      string(TOUPPER ${component} upper)
      install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    endforeach()
  endif()
endif()

include(CPack)

# The Windows zip from a Linux build: a nested build of these sources with the
# MinGW-w64 toolchain file (library only), packaged into this build's package
# directory. AUTO makes it when the cross compiler is installed.
set(TEVRIN_PACKAGE_WINDOWS OFF CACHE STRING
  "Also build the Windows zip with MinGW-w64 in a nested build: ON, OFF or AUTO (when the compiler is found)")
set_property(CACHE TEVRIN_PACKAGE_WINDOWS PROPERTY STRINGS ON OFF AUTO)
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND TEVRIN_PACKAGE_WINDOWS)
  find_program(TEVRIN_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  if(NOT TEVRIN_MINGW_CXX)
    if(TEVRIN_PACKAGE_WINDOWS STREQUAL "AUTO")
      message(STATUS "No MinGW-w64 compiler (x86_64-w64-mingw32-g++-posix): no Windows zip")
    else()
      message(FATAL_ERROR "TEVRIN_PACKAGE_WINDOWS needs x86_64-w64-mingw32-g++-posix "
        "(Debian: apt-get install g++-mingw-w64-x86-64-posix)")
    endif()
  else()
    include(ExternalProject)
    set(windows_build ${PROJECT_BINARY_DIR}/windows-package)
    set(package_dir ${PROJECT_BINARY_DIR})
    if(CPACK_PACKAGE_DIRECTORY)
      set(package_dir ${CPACK_PACKAGE_DIRECTORY})
    endif()
    # The zip's HTML reference is this build's: Doxygen's output is the same
    # for every platform.
    set(reference_args "")
    if(TEVRIN_BUILD_DOCS)
      set(reference_args -DTEVRIN_REFERENCE_HTML_DIR=${PROJECT_BINARY_DIR}/docs/reference/html)
    endif()
    ExternalProject_Add(tevrin_windows_zip
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${windows_build}
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DTEVRIN_BUILD_TESTS=OFF -DTEVRIN_BUILD_EXAMPLES=OFF -DTEVRIN_BUILD_DOCS=OFF
        ${reference_args}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${windows_build}/CPackConfig.cmake
                      -B ${package_dir}
      USES_TERMINAL_BUILD ON)
    if(TEVRIN_BUILD_DOCS)
      add_dependencies(tevrin_windows_zip docs)
    endif()
  endif()
endif()
