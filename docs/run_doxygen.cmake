# Run with cmake -P by the 'docs' target: builds the HTML reference with the
# Doxygen found now, so that one installed after configuring is used as it is.
# Given DOXYFILE, OUTPUT (the reference directory, replaced) and STAMP
# (touched on success only; removed first).
cmake_minimum_required(VERSION 3.25)

# Without Doxygen: one line, and no stamp, which the target's next command
# (a silent check that the stamp exists) turns into a failed build.
file(REMOVE ${STAMP})
find_program(DOXYGEN_EXECUTABLE doxygen)
if(NOT DOXYGEN_EXECUTABLE)
  message(NOTICE "docs: Doxygen is not installed; install it (Debian: apt-get install doxygen) "
    "and build the 'docs' target again, no reconfigure needed")
  return()
endif()
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${DOXYGEN_EXECUTABLE} ${DOXYFILE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "docs: Doxygen failed (a warning counts as a failure)")
endif()
file(TOUCH ${STAMP})
