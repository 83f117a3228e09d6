#!/usr/bin/env bash
# Installs the packages, builds Kalimbre and runs every test:
#  1. the normal build and all its tests (ctest);
#  2. every test again under AddressSanitizer + UndefinedBehaviorSanitizer;
#  3. the core tests under ThreadSanitizer;
#  4. each fuzz target for a short while (clang, libFuzzer).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"

jobs="$(nproc)"
build="${KALIMBRE_BUILD:-$here/build}"
export QT_QPA_PLATFORM=offscreen

echo "== build and tests"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
if locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  echo "== the same tests under a French locale (decimal comma)"
  LC_ALL=fr_FR.UTF-8 LANG=fr_FR.UTF-8 ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi

echo "== every test again under AddressSanitizer + UndefinedBehaviorSanitizer"
# The window and platform tests too; float-cast-overflow catches a double
# too large for the integer it is converted to.
cmake -S "$here" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKALIMBRE_SANITIZE=ON -DKALIMBRE_APP=ON -DKALIMBRE_BENCH=OFF
cmake --build "$build-asan" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build-asan" --output-on-failure -j "$jobs"

echo "== the core tests again under ThreadSanitizer (clouds are evaluated on several threads)"
cmake -S "$here" -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALIMBRE_TSAN=ON -DKALIMBRE_APP=OFF -DKALIMBRE_BENCH=OFF
cmake --build "$build-tsan" -j "$jobs" --target formula_tests plot_tests platform_tests
# Without address randomisation where allowed: some kernels randomise more
# address bits than ThreadSanitizer's memory layout expects.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
export TSAN_OPTIONS=halt_on_error=1
# A machine whose memory layout ThreadSanitizer cannot work with (it stops
# before any test runs) skips this stage with a warning; a race fails it.
tsan() {
  local out
  if out="$("${norandom[@]}" "$@" 2>&1)"; then
    printf '%s\n' "$out" | tail -n 3
    return 0
  fi
  if printf '%s\n' "$out" | grep -q -e 'unexpected memory mapping' -e 'ThreadSanitizer: unsupported'; then
    echo "warning: ThreadSanitizer cannot run on this machine, $(basename "$1") skipped"
    return 0
  fi
  printf '%s\n' "$out"
  return 1
}
tsan "$build-tsan/tests/formula_tests" --gtest_brief=1
tsan "$build-tsan/tests/plot_tests" --gtest_brief=1
# Of the platform tests only the cloud's pictures: Qt's own worker threads
# (not instrumented) raise false reports in the others.
tsan "$build-tsan/tests/platform_tests" --gtest_brief=1 --gtest_filter='CloudPixels.*:DepthPixels.*:PainterSurface.ListsDrawnWhileTheCallerGoesOn*'
unset TSAN_OPTIONS

echo "== fuzz targets"
fuzzsecs="${KALIMBRE_FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S "$here" -B "$build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALIMBRE_FUZZ=ON -DKALIMBRE_APP=OFF -DKALIMBRE_BENCH=OFF
cmake --build "$build-fuzz" -j "$jobs" --target fuzz_formula fuzz_listfile fuzz_paramfile fuzz_trace
for f in fuzz_formula fuzz_listfile fuzz_paramfile fuzz_trace; do
  corpus="$build-fuzz/corpus-$f"
  mkdir -p "$corpus"
  seeds="$here/fuzz/seeds/$f"
  args=()
  [ -d "$seeds" ] && args+=("$seeds")
  echo "-- $f (${fuzzsecs}s)"
  "$build-fuzz/fuzz/$f" -max_total_time="$fuzzsecs" -max_len=4096 -print_final_stats=0 \
    "$corpus" "${args[@]}" 2>&1 | tail -n 3
done
echo "== all tests passed"
