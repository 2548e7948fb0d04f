# SPDX-License-Identifier: MIT
# Run with cmake -P: writes every ```cpp block of MARKDOWN, in order, to
# OUTPUT, each preceded by a #line directive so that a compiler error points
# at the guide's own line.
#
# A guide marks the example of a class's reference page by enclosing it, in
# one block, between two lines `// [<class>]` (the class as the reference
# names it, e.g. `// [Tevrin33::KXString]`). With DOX given, the reference's
# documentation of those classes goes there: each class's example, taken from
# OUTPUT with Doxygen's \snippet, and a link to the guide, named by the anchor
# of its title (`# Strings {#guide_strings}`).
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TevrinMarkdownLines.cmake)
tevrin_markdown_lines(${MARKDOWN} lines)

set(code "// Generated from ${MARKDOWN}; edit the guide, not this file.\n")
set(inside FALSE)
set(blocks 0)
set(number 0)
set(open_marker "")
set(examples)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(inside)
    if(line MATCHES "^```[ \t]*$")
      set(inside FALSE)
      if(NOT open_marker STREQUAL "")
        message(FATAL_ERROR "${MARKDOWN}:${number}: the example of ${open_marker} is not closed in its block")
      endif()
    else()
      # Brackets come escaped from tevrin_markdown_lines.
      if(line MATCHES "^[ \t]*// <open>(.+)<close>[ \t]*$")
        set(marker "${CMAKE_MATCH_1}")
        if(open_marker STREQUAL "")
          if(marker IN_LIST examples)
            message(FATAL_ERROR "${MARKDOWN}:${number}: a second example of ${marker}")
          endif()
          set(open_marker "${marker}")
          list(APPEND examples "${marker}")
        elseif(marker STREQUAL open_marker)
          set(open_marker "")
        else()
          message(FATAL_ERROR "${MARKDOWN}:${number}: the example of ${marker} begins inside that of ${open_marker}")
        endif()
      endif()
      string(APPEND code "${line}\n")
    endif()
  elseif(line MATCHES "^```cpp[ \t]*$")
    set(inside TRUE)
    math(EXPR blocks "${blocks} + 1")
    math(EXPR first "${number} + 1")
    string(APPEND code "#line ${first} \"${MARKDOWN}\"\n")
  endif()
endforeach()

if(inside)
  message(FATAL_ERROR "${MARKDOWN}: a ```cpp block is not closed")
endif()
if(blocks EQUAL 0)
  message(FATAL_ERROR "${MARKDOWN}: no ```cpp block to compile")
endif()

tevrin_markdown_unescape(code)
file(WRITE ${OUTPUT} "${code}")

if(DOX)
  list(GET lines 0 title)
  if(NOT title MATCHES "\\{#([A-Za-z0-9_]+)\\}")
    message(FATAL_ERROR "${MARKDOWN}: the title has no {#anchor} for the classes' links to the guide")
  endif()
  set(anchor ${CMAKE_MATCH_1})
  get_filename_component(snippets ${OUTPUT} NAME)
  set(dox "// Generated from ${MARKDOWN}: the examples of its classes' reference pages.\n")
  foreach(class IN LISTS examples)
    string(APPEND dox "
/**
\\class ${class}
\\details
\\par Example
\\snippet ${snippets} ${class}
From the guide \\ref ${anchor}, where this code is compiled with every build.
*/
")
  endforeach()
  tevrin_markdown_unescape(dox)
  file(WRITE ${DOX} "${dox}")
endif()
