#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then the thread stress test in a ThreadSanitizer tree of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/install-packages.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/test -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300

if [ -f Tests/Runtime/Threads/Stress/CMakeLists.txt ]; then
  cmake -S . -B build/tsan -G Ninja -DTSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/tsan -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 300
fi
