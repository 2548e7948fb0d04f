# SPDX-License-Identifier: MIT
# Run with cmake -P: installs the library into WORK_DIR/prefix, then builds and
# runs the consumer project against that prefix, through find_package and
# through pkg-config.
#
# FORM shared installs the tested build tree itself. FORM static first builds
# the library from SOURCE_DIR on its own with BUILD_SHARED_LIBS=OFF (library
# only) and installs that, so both forms are consumed the same way.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TevrinScratchInstall.cmake)

if(FORM STREQUAL "static")
  set(library_build ${WORK_DIR}-library)
  file(REMOVE_RECURSE ${library_build})
  tevrin_run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${library_build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DCMAKE_BUILD_TYPE=Release
      -DBUILD_SHARED_LIBS=OFF
      -DTEVRIN_BUILD_TESTS=OFF -DTEVRIN_BUILD_EXAMPLES=OFF -DTEVRIN_BUILD_DOCS=OFF)
  tevrin_run(${CMAKE_COMMAND} --build ${library_build})
  set(TEVRIN_BINARY_DIR ${library_build})
  set(CONFIG "")
endif()
tevrin_scratch_install(prefix build)

# What each form installs, and what a plain install leaves out.
file(GLOB_RECURSE shared_objects ${prefix}/libtevrin.so*)
file(GLOB_RECURSE archives ${prefix}/libtevrin.a)
if(FORM STREQUAL "static")
  if(NOT archives OR shared_objects)
    message(FATAL_ERROR "a static install holds libtevrin.a alone (found: ${archives} ${shared_objects})")
  endif()
  file(STRINGS ${prefix}/include/tevrin/export.h static_define REGEX "^#define TEVRIN_STATIC_DEFINE")
  if(NOT static_define)
    message(FATAL_ERROR "the static install's export.h does not define TEVRIN_STATIC_DEFINE")
  endif()
elseif(NOT shared_objects OR archives)
  message(FATAL_ERROR "a shared install holds libtevrin.so alone (found: ${shared_objects} ${archives})")
endif()
foreach(expected include/tevrin/strings.h include/tevrin/export.h)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "the install lacks ${expected}")
  endif()
endforeach()
file(GLOB programs ${prefix}/bin/*)
if(programs)
  message(FATAL_ERROR "a plain install holds no programs; found ${programs}")
endif()

tevrin_run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release)
tevrin_run(${CMAKE_COMMAND} --build ${build})
tevrin_run(${build}/consumer_cmake)
if(EXISTS ${build}/consumer_pkgconfig)
  tevrin_run(${build}/consumer_pkgconfig)
else()
  message(STATUS "pkg-config not found: the pkg-config consumer was not built")
endif()
