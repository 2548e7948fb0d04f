# SPDX-License-Identifier: MIT
# Run with cmake -P: the shared library's ABI against the committed baseline,
# with libabigail's abidw and abidiff (Debian: abigail-tools).
#
#   MODE check    LIBRARY (the built libtevrin.so, with debug information),
#                 SONAME (its file name's SONAME): fails when the library
#                 changes or drops anything the baseline records, naming the
#                 change; additions pass, with a notice that the baseline does
#                 not record them yet.
#   MODE update   LIBRARY: writes the baseline from the library.
#   MODE history  GIT, SOURCE_DIR: fails when the baseline changed
#                 incompatibly since the first baseline committed for its
#                 SONAME, that is, when an incompatible change came with a new
#                 baseline but not with the version bump that gives it a new
#                 SONAME.
#
# Always given: ABIDW, ABIDIFF, BASELINE (libtevrin.abi), SUPPRESSIONS (the
# types that are no part of the ABI), WORK_DIR (scratch space).
#
# README.md, "Versions and the ABI", says which change needs which bump.
cmake_minimum_required(VERSION 3.25)

# How a fix is made, for every failure message.
string(CONCAT policy "See README.md, \"Versions and the ABI\": a compatible addition takes a new "
  "baseline (cmake --build <build> --target update-abi-baseline), and an incompatible change also takes "
  "a new minor version in CMakeLists.txt (project VERSION), which gives the library a new SONAME.")

# abidiff_run(<rc-var> <output-var> <abidiff arguments>...)
function(abidiff_run rc_var output_var)
  execute_process(COMMAND ${ABIDIFF} --suppressions ${SUPPRESSIONS} ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE rc)
  # Bits 1 and 2 of the status: abidiff itself failed, or was misused.
  math(EXPR tool_error "${rc} & 3")
  if(NOT rc MATCHES "^[0-9]+$" OR NOT tool_error EQUAL 0)
    message(FATAL_ERROR "abidiff failed (${rc}):\n${output}")
  endif()
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# report_change(<report> <abidiff arguments>...): prints abidiff's report of
# a change, then its leaf report, which names each changed type once (the
# first can leave a change in a type out as reported elsewhere, e.g. a
# virtual function added).
function(report_change report)
  message("${report}")
  execute_process(COMMAND ${ABIDIFF} --suppressions ${SUPPRESSIONS} --leaf-changes-only ${ARGN}
    OUTPUT_VARIABLE leaf ERROR_VARIABLE leaf)
  message("${leaf}")
endfunction()

# baseline_soname(<file> <out-var>): the SONAME a baseline was written for.
function(baseline_soname file out_var)
  file(STRINGS ${file} corpus REGEX "<abi-corpus " LIMIT_COUNT 1)
  if(NOT corpus MATCHES "soname='([^']*)'")
    message(FATAL_ERROR "${file} is no ABI baseline (no abi-corpus with a soname)")
  endif()
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "update")
  # No locations, parameter names or type numbers that vary from build to
  # build: the baseline changes only when the ABI does.
  file(MAKE_DIRECTORY ${WORK_DIR})
  set(written ${WORK_DIR}/libtevrin.abi)
  execute_process(COMMAND ${ABIDW} --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed
      --no-parameter-names --drop-undefined-syms --type-id-style hash --exported-interfaces-only
      --out-file ${written} ${LIBRARY}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "abidw failed (${rc}) on ${LIBRARY}")
  endif()
  # Translation units are named by their path in the source tree.
  file(READ ${written} abi)
  string(REPLACE "path='${SOURCE_DIR}/" "path='" abi "${abi}")
  file(WRITE ${BASELINE} "${abi}")
  baseline_soname(${BASELINE} soname)
  message(STATUS "${BASELINE}: the ABI of ${soname}")
  return()
endif()

if(MODE STREQUAL "check")
  baseline_soname(${BASELINE} recorded)
  if(NOT recorded STREQUAL SONAME)
    message(FATAL_ERROR "The library is ${SONAME}, the baseline records ${recorded}: a new SONAME comes "
      "with a new baseline. ${policy}")
  endif()
  # Without the additions, any difference is a change to what the baseline
  # records: a removed or changed function or variable, or a type that
  # changed under one (a member added, a virtual function added, a size).
  abidiff_run(rc report --no-added-syms ${BASELINE} ${LIBRARY})
  if(NOT rc EQUAL 0)
    report_change("${report}" --no-added-syms ${BASELINE} ${LIBRARY})
    message(FATAL_ERROR "Incompatible change to the ABI of ${SONAME} (abidiff status ${rc}, its "
      "report above). ${policy}")
  endif()
  abidiff_run(rc report ${BASELINE} ${LIBRARY})
  if(NOT rc EQUAL 0)
    message("${report}")
    message(STATUS "Compatible additions to ${SONAME} (above), not yet in the baseline; record them: "
      "cmake --build <build> --target update-abi-baseline")
  else()
    message(STATUS "${LIBRARY}: the ABI of ${SONAME} as the baseline records it")
  endif()
  return()
endif()

if(MODE STREQUAL "history")
  baseline_soname(${BASELINE} soname)
  file(RELATIVE_PATH path ${SOURCE_DIR} ${BASELINE})
  execute_process(COMMAND ${GIT} log --format=%H -- ${path}
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE commits RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git log failed in ${SOURCE_DIR}")
  endif()
  # Newest first: the last one read with this SONAME is the first baseline
  # committed for it, the ABI that every later one must keep.
  string(REGEX MATCHALL "[0-9a-f]+" commits "${commits}")
  file(MAKE_DIRECTORY ${WORK_DIR})
  set(first "")
  foreach(commit IN LISTS commits)
    set(old ${WORK_DIR}/${commit}.abi)
    execute_process(COMMAND ${GIT} show ${commit}:${path}
      WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_FILE ${old} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      break()  # the file did not exist there: no earlier baseline
    endif()
    baseline_soname(${old} old_soname)
    if(NOT old_soname STREQUAL soname)
      break()
    endif()
    set(first ${commit})
  endforeach()
  if(first STREQUAL "")
    message(STATUS "${path}: the first baseline of ${soname}")
    return()
  endif()
  abidiff_run(rc report --no-added-syms ${WORK_DIR}/${first}.abi ${BASELINE})
  if(NOT rc EQUAL 0)
    report_change("${report}" --no-added-syms ${WORK_DIR}/${first}.abi ${BASELINE})
    message(FATAL_ERROR "The baseline of ${soname} changed incompatibly since its first version "
      "(commit ${first}), and the SONAME stayed (abidiff status ${rc}, its report above). ${policy}")
  endif()
  message(STATUS "${path}: keeps the ABI of ${soname} as first recorded in commit ${first}")
  return()
endif()

message(FATAL_ERROR "MODE must be check, update or history (got '${MODE}')")
