# SPDX-License-Identifier: MIT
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

# Every class page teaches: it shows an example from a guide's compiled code
# and links to that guide (docs/extract_fragments.cmake writes both). A class
# that no guide marks an example for is named here.
file(GLOB pages ${OUTPUT}/html/class*.html ${OUTPUT}/html/struct*.html)
list(FILTER pages EXCLUDE REGEX "(-members|/classes)\\.html$")
set(lacking)
foreach(page IN LISTS pages)
  file(READ ${page} html)
  if(NOT html MATCHES "<dt>Example</dt><dd><div class=\"fragment\">"
     OR NOT html MATCHES "From the guide <a class=\"el\" href=\"guide_[A-Za-z0-9_]+\\.html\">")
    string(REGEX MATCH "<title>[^<]*: ([^<]*) (Class|Struct)( Template)? Reference</title>" title "${html}")
    list(APPEND lacking "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(lacking)
  list(JOIN lacking ", " lacking)
  message(FATAL_ERROR "docs: no example from a guide on the pages of ${lacking}. Mark one in the "
    "class's guide between two lines `// [<class>]` (docs/extract_fragments.cmake).")
endif()
list(LENGTH pages count)
message(STATUS "docs: ${count} class pages, each with an example from its guide")
file(TOUCH ${STAMP})
