#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan/UBSan) in build-fuzz/ and runs every
# target for SECONDS (default 60) at once, each on its checked-in seed corpus
# in fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/, a
# crash to build-fuzz/findings/ (add it to the seed corpus once fixed).
#   scripts/fuzz.sh [SECONDS]       fuzz for SECONDS
#   scripts/fuzz.sh --replay        run each seed input once (a regression check)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)   # absolute paths: some targets change their working directory
mode=fuzz
seconds=${1:-60}
if [ "${1:-}" = --replay ]; then mode=replay; fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_FUZZ=ON \
  -DORVEL_TESTS=OFF -DORVEL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"${ORVEL_FUZZ_JOBS:-8}" >/dev/null
mkdir -p build-fuzz/findings build-fuzz/logs
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=() names=()
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  bin=$top/build-fuzz/${name}_fuzz
  [ -x "$bin" ] || { echo "no fuzz target for corpus $name" >&2; exit 1; }
  log=$top/build-fuzz/logs/$name.log
  if [ $mode = replay ]; then
    "$bin" "$top/$seeds"* >"$log" 2>&1 &
  else
    mkdir -p "build-fuzz/corpus/$name"
    "$bin" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$top/build-fuzz/findings/$name-" "$top/build-fuzz/corpus/$name" "$top/$seeds" >"$log" 2>&1 &
  fi
  pids+=($!) names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "build-fuzz/logs/$name.log" | grep -Eo '[0-9]+$' || true)
    echo "fuzz $name: ok${runs:+, $runs executions}"
  else
    echo "fuzz $name: FAILED (build-fuzz/logs/$name.log)" >&2
    grep -E 'ERROR|invariant|runtime error|Test unit written' "build-fuzz/logs/$name.log" | head -5 >&2 || true
    failed=1
  fi
done
exit $failed
