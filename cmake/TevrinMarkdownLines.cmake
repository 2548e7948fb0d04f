# SPDX-License-Identifier: MIT
# For scripts run with cmake -P that read Markdown line by line.
#
# tevrin_markdown_lines(<file> <out-var>): the lines of <file> as a CMake
# list. Semicolons and brackets would split or merge list items, so they come
# escaped as <semicolon>, <open> and <close>; tevrin_markdown_unescape turns
# text made from those lines back.
function(tevrin_markdown_lines file out_var)
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# tevrin_markdown_unescape(<var>): undoes the escapes in the variable's text.
function(tevrin_markdown_unescape var)
  set(text "${${var}}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
