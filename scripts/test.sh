#!/usr/bin/env bash
# Installs what is missing, builds ORVEL twice (plain, then with ASan/UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# No include against the layers, link lists that match the includes, no new
# include loop; needs no build.
python3 scripts/check-includes.py
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 300)
if [ "${ORVEL_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DORVEL_SANITIZE=ON -DORVEL_BENCH=OFF >/dev/null
  cmake --build build-san -j"$jobs"
  (cd build-san && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs" --timeout 300)
fi
# The fuzz targets keep building, their seed inputs (crashes found earlier
# among them) keep passing, and each fuzzes briefly.
bash scripts/fuzz.sh --replay
bash scripts/fuzz.sh "${ORVEL_FUZZ_SECONDS:-3}"
