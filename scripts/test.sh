#!/bin/sh
# Sets up a fresh Debian machine, builds everything and runs every test twice:
# a normal build, then a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
run_suite() {
  dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DTARNWICK_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j2
  (cd "$dir" && ctest --output-on-failure -j2 --timeout 300)
}
run_suite "$root/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A short smoke run of the whole-program export benchmark.
SIZES=200 BUILD_DIR="$root/build-tests" "$root/bench/export-bench.sh"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON
echo "All tests passed (normal and sanitizer builds)."
