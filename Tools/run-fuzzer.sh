#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in a tree of their own and runs one
# of them for the given number of seconds, growing its saved corpus.
# Usage: Tools/run-fuzzer.sh <TargetName> <seconds> [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
source Tools/fuzz-setup.sh
target=$1; seconds=$2; shift 2
fuzz_configure
cmake --build build/fuzz --target "$target" -j "$(nproc)"
fuzz_paths "$target"
fuzz_export_suppressions
# Inputs that once found a fault start every run too; new inputs go to the corpus only.
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$@" "$corpus" $regressions
