# Run with cmake -P: writes every ```cpp block of MARKDOWN, in order, to
# OUTPUT, each preceded by a #line directive so that a compiler error points
# at the guide's own line.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TevrinMarkdownLines.cmake)
tevrin_markdown_lines(${MARKDOWN} lines)

set(code "// Generated from ${MARKDOWN}; edit the guide, not this file.\n")
set(inside FALSE)
set(blocks 0)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(inside)
    if(line MATCHES "^```[ \t]*$")
      set(inside FALSE)
    else()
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
