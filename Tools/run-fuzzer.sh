#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in a tree of their own and runs one
# of them for the given number of seconds, growing its saved corpus.
# Usage: Tools/run-fuzzer.sh <TargetName> <seconds> [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1; seconds=$2; shift 2
bash Tools/install-packages.sh
cmake -S . -B build/fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz --target "$target" -j "$(nproc)"
binary=$(find build/fuzz/Fuzz -type f -executable -name "$target" | head -n 1)
corpus=$(find Fuzz -type d -path "*/$target/corpus" | head -n 1)
[ -n "$corpus" ] || { echo "no corpus folder Fuzz/**/$target/corpus"; exit 1; }
# Leaks inside a third-party library that the target cannot free are listed beside the corpus.
suppressions="$(dirname "$corpus")/lsan-suppressions.txt"
[ -f "$suppressions" ] && export LSAN_OPTIONS="suppressions=$(realpath "$suppressions"):print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Inputs that once found a fault start every run too; new inputs go to the corpus only.
regressions="$(dirname "$corpus")/regressions"
[ -d "$regressions" ] || regressions=
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$@" "$corpus" $regressions
