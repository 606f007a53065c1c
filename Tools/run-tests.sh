#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then the thread stress test in a ThreadSanitizer tree of its own.
# Ends with the processor time (user+system) and wall time of each stage.
# ENGINE_BUILD_JOBS sets the build's and CTest's parallelism (the processor count by default).
# With CI set, or ENGINE_TIME_TABLE=1, every compile, link and test process is timed too and
# the table of where the time went is printed (Tools/citime/table.py; the logs stay in
# build/citime).
set -euo pipefail
cd "$(dirname "$0")/.."

timing=build/citime
mkdir -p "$timing"
: >"$timing/stages.tsv"
rm -f "$timing"/steps-*.tsv
launchers=()
if [ -n "${CI:-}" ] || [ "${ENGINE_TIME_TABLE:-0}" = 1 ]; then
  record=$PWD/Tools/citime/record.sh
  launchers=("-DCMAKE_CXX_COMPILER_LAUNCHER=$record;compile" "-DCMAKE_C_COMPILER_LAUNCHER=$record;compile"
    "-DCMAKE_CXX_LINKER_LAUNCHER=$record;link" "-DCMAKE_C_LINKER_LAUNCHER=$record;link"
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$record;test")
fi

# Sets children_time to the processor seconds (user and system) of the finished child
# processes so far. `times` runs in this shell, not in a subshell (a command substitution),
# which would count only its own children.
children_time() {
  times >"$timing/times.txt"
  children_time=$(tail -n 1 "$timing/times.txt" | awk '{ for (i = 1; i <= 2; i++) { split($i, p, "m");
    sub("s", "", p[2]); s[i] = p[1] * 60 + p[2] } printf "%.2f\t%.2f", s[1], s[2] }')
}
# stage <name> <command...>: runs the command and records its time; each compile, link and
# test it runs under record.sh is logged in steps-<name>.tsv.
stage() {
  local name=$1 before after start=$EPOCHREALTIME
  shift
  children_time
  before=$children_time
  ENGINE_STEP_LOG=$PWD/$timing/steps-${name// /-}.tsv "$@"
  children_time
  after=$children_time
  awk -v n="$name" -v b="$before" -v a="$after" -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN {
    split(b, x, "\t"); split(a, y, "\t"); printf "%s\t%.1f\t%.1f\t%.1f\n", n, y[1] - x[1], y[2] - x[2], e - s }' \
    >>"$timing/stages.tsv"
}

stage packages bash Tools/install-packages.sh

jobs=${ENGINE_BUILD_JOBS:-$(nproc)}
stage configure cmake -S . -B build/test -G Ninja -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF \
  "${launchers[@]}" >/dev/null
stage build cmake --build build/test -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
stage test ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300

if [ -f Tests/Runtime/Threads/Stress/CMakeLists.txt ]; then
  stage "tsan configure" cmake -S . -B build/tsan -G Ninja -DTSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF \
    "${launchers[@]}" >/dev/null
  stage "tsan build" cmake --build build/tsan -j "$jobs"
  TSAN_OPTIONS=halt_on_error=1 stage "tsan test" ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 300
fi

echo
echo "Processor time (user+system) and wall time of this run:"
if [ ${#launchers[@]} -gt 0 ]; then
  python3 Tools/citime/table.py "$timing" --tests
else
  python3 Tools/citime/table.py "$timing"
fi
