#!/usr/bin/env bash
# Builds the benchmark programs optimised and without sanitizers, and runs those
# named on the command line (all of them when none is named). A name of a comparison
# script in Tools/bench (without ".sh", e.g. script-update-vs-godot) runs that comparison
# on the same build. With --record every program run also writes its figure file beside
# its sources (tracked files); without it they only print their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
record=()
names=()
for argument in "$@"; do
  if [ "$argument" = --record ]; then
    record=(--record)
  else
    names+=("$argument")
  fi
done
set -- "${names[@]+"${names[@]}"}"
bash Tools/install-packages.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF >/dev/null
cmake --build build/bench --target bench -j "$(nproc)"
mapfile -t programs < <(find build/bench/Benchmarks -type f -executable -name '*Benchmark' | sort)
for program in "${programs[@]}"; do
  name=$(basename "$program")
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then
    echo "== $name"
    "$program" "${record[@]+"${record[@]}"}"
  fi
done
for name in "$@"; do
  if [[ "$name" =~ ^[A-Za-z0-9-]+$ ]] && [ -f "Tools/bench/$name.sh" ]; then
    echo "== $name"
    BUILD_DIR=build/bench bash "Tools/bench/$name.sh" "${record[@]+"${record[@]}"}"
  fi
done
