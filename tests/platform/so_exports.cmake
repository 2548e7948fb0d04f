# SPDX-License-Identifier: MIT
# Run with cmake -P: the dynamic symbols that the shared library defines,
# against the committed list of its interface.
#
#   NM       GNU nm
#   LIBRARY  the built libtevrin.so
#   LIST     the committed list (so-exports.txt)
#   NODE     the version node every symbol must carry (TEVRIN_0.1)
#   MODE     check (the default): prints each name exported but not listed and
#            each listed but not exported, and fails on any, or on a symbol
#            outside the version node. update: writes LIST from the library.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} --dynamic --defined-only --demangle ${LIBRARY}
  OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" table "${table}")
string(REPLACE "." "\\." node_pattern "${NODE}")

# "<address> <type> <demangled name>@@<node>": one name for each symbol
# (constructors and destructors have several symbols that demangle alike).
set(exported)
set(outside)
set(node_defined FALSE)
foreach(line IN LISTS table)
  if(NOT line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.*)$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  set(symbol "${CMAKE_MATCH_2}")
  if(type STREQUAL "A" AND symbol MATCHES "^${node_pattern}(@@${node_pattern})?$")
    set(node_defined TRUE)  # the version node's own symbol
  elseif(symbol MATCHES "^(.*)@@${node_pattern}$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  else()
    list(APPEND outside "${symbol}")
  endif()
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)

if(MODE STREQUAL "update")
  list(JOIN exported "\n" names)
  file(WRITE ${LIST} "# The dynamic symbols of libtevrin.so (x86-64 Linux), demangled, one per line and sorted:
# the library's interface and nothing else, each under the version node TEVRIN_<major>.<minor>.
# tests/platform/so_exports.cmake compares the library against this list and prints every name
# that is missing or added; after a deliberate change to the interface, regenerate it with
#   cmake --build build/ci --target update-so-exports
${names}
")
  list(LENGTH exported count)
  message(STATUS "${LIST}: ${count} names")
  return()
endif()

file(STRINGS ${LIST} listed REGEX "^[^#]")
set(failures 0)
foreach(name IN LISTS exported)
  if(NOT name IN_LIST listed)
    message("exported, but not in the interface list: ${name}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(name IN LISTS listed)
  if(NOT name IN_LIST exported)
    message("in the interface list, but not exported: ${name}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(symbol IN LISTS outside)
  message("exported outside the version node ${NODE}: ${symbol}")
  math(EXPR failures "${failures} + 1")
endforeach()
if(NOT node_defined)
  message("the library defines no version node ${NODE}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${LIBRARY}: ${failures} differences from ${LIST}. After a deliberate change "
    "to the interface, regenerate the list: cmake --build <build> --target update-so-exports")
endif()
list(LENGTH exported count)
message(STATUS "${count} names exported under ${NODE}, as listed")
