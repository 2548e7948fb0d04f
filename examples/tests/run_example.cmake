# SPDX-License-Identifier: MIT
# Run with cmake -P: runs one example program and checks what it did.
#
#   PROGRAM        the program to run
#   ARGS           its arguments, separated by '|'
#   EMULATOR       the cross build's emulator command, separated by '|' (optional)
#   WORKING_DIR    where it runs
#   STDIN          a file given as its standard input (optional)
#   STDOUT_FILE    where its standard output goes instead of being checked
#                  (optional; /dev/full tests a failing write)
#   EXPECT_STDOUT  a file that standard output must equal; standard error must
#                  then be empty and the exit status 0
#   EXPECT_STATUS  otherwise, the exit status expected (a failure: not 0);
#                  standard output must be empty and standard error must be
#                  one line that starts with the program's name and matches
#   EXPECT_ERROR   this regular expression
#
# Windows programs end their lines with CRLF; both outputs are compared with
# LF line ends.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(redirections)
if(STDIN)
  list(APPEND redirections INPUT_FILE ${STDIN})
endif()
if(STDOUT_FILE)
  list(APPEND redirections OUTPUT_FILE ${STDOUT_FILE})
else()
  list(APPEND redirections OUTPUT_VARIABLE out)
endif()
set(out "")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args}
  WORKING_DIRECTORY ${WORKING_DIR}
  ${redirections}
  RESULT_VARIABLE status
  ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
string(REPLACE "|" " " shown "${ARGS}")
set(what "${PROGRAM} ${shown}")

if(EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  string(REPLACE "\r\n" "\n" expected "${expected}")
  if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${what}\nexpected success, got status ${status} and on standard error:\n${err}")
  endif()
  if(NOT out STREQUAL expected)
    get_filename_component(name ${EXPECT_STDOUT} NAME)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual "${out}")
    message(FATAL_ERROR "${what}\nstandard output differs from ${EXPECT_STDOUT}; "
      "it is in ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual:\n${out}")
  endif()
else()
  if(NOT status STREQUAL EXPECT_STATUS)
    message(FATAL_ERROR "${what}\nexpected status ${EXPECT_STATUS}, got ${status}; standard error:\n${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "${what}\nexpected no standard output on failure, got:\n${out}")
  endif()
  get_filename_component(name ${PROGRAM} NAME_WE)
  if(NOT err MATCHES "^${name}: [^\n]*\n$")
    message(FATAL_ERROR "${what}\nexpected one line starting with '${name}: ' on standard error, got:\n${err}")
  endif()
  if(NOT err MATCHES "${EXPECT_ERROR}")
    message(FATAL_ERROR "${what}\nstandard error does not match '${EXPECT_ERROR}':\n${err}")
  endif()
endif()
