# Run with cmake -P: installs the built library and examples into
# WORK_DIR/prefix, builds the installed example sources on their own against
# the installed package, and runs the programs built there on the installed
# data.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
run(${CMAKE_COMMAND} --install ${TEVRIN_BINARY_DIR} --prefix ${prefix} ${config_args})

set(examples ${prefix}/${EXAMPLES_DIR})
if(NOT EXISTS ${examples}/CMakeLists.txt)
  message(FATAL_ERROR "the install lacks ${EXAMPLES_DIR}/CMakeLists.txt")
endif()

# The installed programs themselves find the installed library.
run(${prefix}/bin/tevrin-tokenize --words ${examples}/data/words.txt ${examples}/data/sample.txt)

run(${CMAKE_COMMAND} -S ${examples} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${build} --target tevrin_tokenize tevrin_pipeline)

foreach(check
    "tevrin-tokenize|--words|words.txt|sample.txt=tokenize.txt"
    "tevrin-pipeline|lines.txt=pipeline.txt")
  string(REPLACE "=" ";" parts "${check}")
  list(GET parts 0 command)
  list(GET parts 1 expected)
  string(REPLACE "|" ";" command "${command}")
  list(POP_FRONT command program)
  string(REPLACE ";" "|" args "${command}")
  run(${CMAKE_COMMAND} -DPROGRAM=${build}/${program} -DARGS=${args}
      -DWORKING_DIR=${examples}/data -DEXPECT_STDOUT=${examples}/data/expected/${expected}
      -P ${RUNNER})
endforeach()
