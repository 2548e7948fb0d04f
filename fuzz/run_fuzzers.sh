#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for a bounded time, all at once, each on a scratch
# copy of its seed corpus (the repository is never written), and fails when
# any of them reports a divergence from its model, a sanitizer finding, a
# leak, a crash or a hang. Prints each target's executions from libFuzzer's
# final statistics; a failing target's log tail and input are kept in
# <build-dir>/fuzz-artifacts/.
#
# Usage: fuzz/run_fuzzers.sh [build-dir [seconds [libFuzzer flag...]]]
#   build-dir  a build of the 'fuzz' preset (default build/fuzz)
#   seconds    time per target (default 60)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/fuzz}" && pwd)"
seconds="${2:-60}"
shift $(($# < 2 ? $# : 2))

targets=(strings arrays lists dispatch lexer)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

pids=()
for target in "${targets[@]}"; do
  program="$build/bin/fuzz_$target"
  [[ -x $program ]] || { echo "error: $program is missing; build the 'fuzz' preset first" >&2; exit 1; }
  mkdir -p "$scratch/$target/corpus"
  cp "$root/fuzz/corpus/$target/." -r "$scratch/$target/corpus/"
  # -timeout: one input running for 10 s counts as a hang.
  (cd "$scratch/$target" &&
    exec "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/$target/" "$@" corpus) >"$scratch/$target/log" 2>&1 &
  pids+=("$!")
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then status=clean; else status=FAILED; failed=1; fi
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target/log")"
  printf 'fuzz_%-9s %-7s %s executions in %s s\n' "$target" "$status" "${executions:-?}" "$seconds"
  if [[ $status == FAILED ]]; then
    mkdir -p "$build/fuzz-artifacts"
    cp "$scratch/$target/log" "$build/fuzz-artifacts/$target.log"
    find "$scratch/$target" -maxdepth 1 -type f -name '*-*' -exec cp {} "$build/fuzz-artifacts/" \;
    tail -n 40 "$scratch/$target/log"
    echo "fuzz_$target: log and failing input kept in $build/fuzz-artifacts/"
  fi
done
exit "$failed"
