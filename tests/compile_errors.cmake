# SPDX-License-Identifier: MIT
# Run with cmake -P: compiles SOURCE for syntax only with the macro CASE
# defined and passes when the compiler refuses it with a diagnostic that
# matches EXPECT (a regular expression); with CASE "none" the source must
# compile cleanly instead, so that a case fails for its own expression and not
# for a broken set-up. COMPILER and FLAGS ('|'-separated) are the build's own.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" flags "${FLAGS}")
set(definition "")
if(NOT CASE STREQUAL "none")
  set(definition "-D${CASE}")
endif()
execute_process(
  COMMAND ${COMPILER} ${flags} -fsyntax-only -fdiagnostics-color=never ${definition} ${SOURCE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

if(CASE STREQUAL "none")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} does not compile without a case:\n${output}")
  endif()
  message(STATUS "${SOURCE} compiles without a case")
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiles with ${CASE}, which must be refused")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "${SOURCE} with ${CASE} is refused, but the diagnostics do not say \"${EXPECT}\":\n${output}")
endif()
message(STATUS "${CASE} is refused, saying \"${EXPECT}\"")
