# SPDX-License-Identifier: MIT
# Shared by the packaging tests that run as `cmake -P` scripts: install the
# built tree into a scratch prefix, then build and run something against it.
#
# The including script is given TEVRIN_BINARY_DIR (the build tree), WORK_DIR
# (scratch space, wiped first) and optionally CONFIG (multi-config builds).

# tevrin_run(<command> <args>...): runs the command; any failure stops the
# script with the command line in the message.
function(tevrin_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

# tevrin_scratch_install(<prefix-var> <build-var> [<component>...]): wipes
# WORK_DIR, installs the build tree into WORK_DIR/prefix (what a plain
# `cmake --install` installs, then each component named, such as the
# examples, which install only when asked for) and names the two directories.
function(tevrin_scratch_install prefix_var build_var)
  set(prefix ${WORK_DIR}/prefix)
  file(REMOVE_RECURSE ${WORK_DIR})
  set(config_args)
  if(CONFIG)
    set(config_args --config ${CONFIG})
  endif()
  tevrin_run(${CMAKE_COMMAND} --install ${TEVRIN_BINARY_DIR} --prefix ${prefix} ${config_args})
  foreach(component IN LISTS ARGN)
    tevrin_run(${CMAKE_COMMAND} --install ${TEVRIN_BINARY_DIR} --prefix ${prefix} ${config_args}
      --component ${component})
  endforeach()
  set(${prefix_var} ${prefix} PARENT_SCOPE)
  set(${build_var} ${WORK_DIR}/build PARENT_SCOPE)
endfunction()
