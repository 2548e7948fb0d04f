# SPDX-License-Identifier: MIT
# Toolchain for 64-bit Windows with the MinGW-w64 cross compilers (posix
# threading model), running the target's programs under Wine.
#
#   cmake --preset windows          (or -DCMAKE_TOOLCHAIN_FILE=<this file>)
#
# Tests and GoogleTest's case discovery run through
# CMAKE_CROSSCOMPILING_EMULATOR: Wine, by way of cmake/wine-run.sh, which
# keeps Wine's background services off CTest's output pipes, silences Wine's
# diagnostics and disables its crash debugger (a crashing test exits at once
# with a failure code).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEVRIN_MINGW_PREFIX x86_64-w64-mingw32)
# GoogleTest's build enables C as well, so both compilers are named.
set(CMAKE_C_COMPILER ${TEVRIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEVRIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TEVRIN_MINGW_PREFIX}-windres)

# Libraries, headers and packages come from the target's sysroot and from the
# roots given with -DCMAKE_FIND_ROOT_PATH (e.g. where a Windows build of a
# dependency is installed) only; build tools come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TEVRIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TEVRIN_SH_EXECUTABLE NAMES sh NO_CMAKE_FIND_ROOT_PATH)
find_program(TEVRIN_WINE_EXECUTABLE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(TEVRIN_WINESERVER_EXECUTABLE NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TEVRIN_SH_EXECUTABLE AND TEVRIN_WINE_EXECUTABLE AND TEVRIN_WINESERVER_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVRIN_SH_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh
      ${TEVRIN_WINE_EXECUTABLE} ${TEVRIN_WINESERVER_EXECUTABLE})
endif()
