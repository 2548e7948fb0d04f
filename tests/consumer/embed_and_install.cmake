# SPDX-License-Identifier: MIT
# Run with cmake -P: builds the embedder project, which takes Tevrin's sources
# (SOURCE_DIR) with add_subdirectory, and runs its program; then installs it
# twice from the same build: as configured by default, which must install the
# program alone, and with TEVRIN_INSTALL=ON, which must add Tevrin's headers,
# library and package files.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TevrinScratchInstall.cmake)

set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
tevrin_run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/embedder -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release
    -DTEVRIN_SOURCE_DIR=${SOURCE_DIR}
    -DTEVRIN_CONSUMER_MAIN=${CMAKE_CURRENT_LIST_DIR}/project/main.cpp)
tevrin_run(${CMAKE_COMMAND} --build ${build})
tevrin_run(${build}/embedder)

# installed_tevrin_files(<prefix> <out-var>): what of Tevrin an install put
# under <prefix>, relative to it.
function(installed_tevrin_files prefix out_var)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(FILTER files INCLUDE REGEX "(^|/)(tevrin|libtevrin[^/]*|Tevrin[^/]*|tevrin\\.pc)(/|$)")
  set(${out_var} "${files}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/default)
tevrin_run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
if(NOT EXISTS ${prefix}/bin/embedder)
  message(FATAL_ERROR "the embedder's install lacks its own program")
endif()
installed_tevrin_files(${prefix} found)
if(found)
  message(FATAL_ERROR "by default an embedding project installs nothing of Tevrin; found: ${found}")
endif()

tevrin_run(${CMAKE_COMMAND} -DTEVRIN_INSTALL=ON ${build})
set(prefix ${WORK_DIR}/with-tevrin)
tevrin_run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
installed_tevrin_files(${prefix} found)
foreach(expected
    "include/tevrin/strings\\.h" "include/tevrin/export\\.h" "lib[^/]*/libtevrin\\.so\\.[0-9]+\\.[0-9]+"
    "lib[^/]*/cmake/Tevrin/TevrinConfig\\.cmake" "lib[^/]*/pkgconfig/tevrin\\.pc")
  set(matched ${found})
  list(FILTER matched INCLUDE REGEX "^${expected}$")
  if(NOT matched)
    message(FATAL_ERROR "with TEVRIN_INSTALL=ON the install lacks ${expected}; found: ${found}")
  endif()
endforeach()
