#!/bin/sh
# SPDX-License-Identifier: MIT
# wine-run.sh <wine> <wineserver> <program.exe> [args...]: runs a Windows
# program under Wine for CTest (the cross build's CMAKE_CROSSCOMPILING_EMULATOR).
#
# The first Wine process of a session starts Wine's background services, and
# they inherit that process's stdout and stderr. CTest reads a test's output
# until the pipe closes, so a test that happened to start them would wait for
# the services to end: seconds per test, or until its timeout with a
# persistent server. Hence, when no server runs for the prefix yet, one is
# started here that stays a minute after its last program, and its services
# are brought up with no stdio at all before the program runs. A server that
# already runs (e.g. warmed up by CI) is used as it is.
#
# Diagnostics are silenced and the crash debugger disabled, so a crashing
# program exits at once with a failure code. The program's exit code is
# passed on.
wine=$1
wineserver=$2
shift 2

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# The server refuses to start for a prefix directory that does not exist.
mkdir -p "${WINEPREFIX:-$HOME/.wine}" || exit 1
if "$wineserver" -p60 </dev/null >/dev/null 2>&1; then
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
fi
exec "$wine" "$@"
