# SPDX-License-Identifier: MIT
# Run with cmake -P: installs the built library and examples into
# WORK_DIR/prefix, builds the installed example sources on their own against
# the installed package, and runs the programs built there on the installed
# data.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TevrinScratchInstall.cmake)
tevrin_scratch_install(prefix build examples)

set(examples ${prefix}/${EXAMPLES_DIR})
if(NOT EXISTS ${examples}/CMakeLists.txt)
  message(FATAL_ERROR "the install lacks ${EXAMPLES_DIR}/CMakeLists.txt")
endif()

# The installed programs themselves find the installed library.
tevrin_run(${prefix}/bin/tevrin-tokenize --words ${examples}/data/words.txt ${examples}/data/sample.txt)

tevrin_run(${CMAKE_COMMAND} -S ${examples} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release)
tevrin_run(${CMAKE_COMMAND} --build ${build} --target tevrin_tokenize tevrin_pipeline)

foreach(check
    "tevrin-tokenize|--words|words.txt|sample.txt=tokenize.txt"
    "tevrin-pipeline|lines.txt=pipeline.txt")
  string(REPLACE "=" ";" parts "${check}")
  list(GET parts 0 command)
  list(GET parts 1 expected)
  string(REPLACE "|" ";" command "${command}")
  list(POP_FRONT command program)
  string(REPLACE ";" "|" args "${command}")
  tevrin_run(${CMAKE_COMMAND} -DPROGRAM=${build}/${program} -DARGS=${args}
      -DWORKING_DIR=${examples}/data -DEXPECT_STDOUT=${examples}/data/expected/${expected}
      -P ${RUNNER})
endforeach()
