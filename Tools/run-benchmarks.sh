#!/usr/bin/env bash
# Builds the benchmark programs optimised and without sanitizers (build/bench) and runs those
# named on the command line, on that one build: a program by its name (UtilitiesBenchmark),
# a comparison script of Tools/bench by its name without ".sh" (script-update-vs-godot).
# With no name it runs every benchmark program, then every comparison.
#
#   bash Tools/run-benchmarks.sh [--record] [--force] [--cores LIST] [NAME...]
#
# --record     every program and comparison also writes its figure file (tracked, beside
#              the benchmark's sources); without it they only print their figures, headed
#              as a recording would head them, and nothing is refused. A recording needs a
#              checkout without changes (figure files aside), so that every file names the
#              commit it measured, and quiet cores: the run, and then each program and
#              comparison, measures the load on the cores it uses before it starts and
#              refuses at 1 busy core or more. With no name this is the one command that
#              refreshes every figure file from one build of one commit.
# --force      records all the same from a checkout with changes or on busy cores; the
#              files' headers say so
# --cores LIST runs every program and comparison pinned to those cores (taskset -c LIST,
#              e.g. 6,7); the build is not pinned
# --dry-run    checks the options and the names (against the benchmark programs the
#              sources declare) and prints what it would run, building and running nothing
#
# Ends with the figure files the run wrote. Exits 3 when it refused to record (the files
# written until then stay), 1 when a program or comparison failed, after running the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
record=()
force=()
pin=()
names=()
dry=no
while [ $# -gt 0 ]; do
  case $1 in
    --dry-run) dry=yes; shift ;;
    --record) record=(--record); shift ;;
    --force) force=(--force); shift ;;
    --cores)
      [ $# -ge 2 ] || { echo "--cores needs a list of cores, e.g. 6,7" >&2; exit 2; }
      taskset -c "$2" true || { echo "--cores $2: no such cores here" >&2; exit 2; }
      pin=(taskset -c "$2"); shift 2 ;;
    --*) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
passed=("${record[@]+"${record[@]}"}" "${force[@]+"${force[@]}"}")

# The comparisons: those against Godot, and the lit cubes' image-filter chain (against a plain
# OpenGL program) and one-frame mesh draws (against mesh renderers).
mapfile -t comparisons < <(find Tools/bench -maxdepth 1 \( -name '*-vs-godot.sh' -o -name image-filter-chain.sh \
  -o -name draw-mesh-vs-renderers.sh \) -printf '%f\n' | sed 's/\.sh$//' | sort)
# Every name must be a program or a comparison: a misspelt one would otherwise run nothing.
check_names() {
  for name in "${names[@]+"${names[@]}"}"; do
    if ! printf '%s\n' "$@" "${comparisons[@]}" | grep -qxF -- "$name"; then
      echo "no benchmark program or comparison is named $name" >&2
      exit 2
    fi
  done
}
if [ "$dry" = yes ]; then
  mapfile -t declared < <(grep -rhoE '^engine_benchmark\(NAME [A-Za-z0-9_]+' Benchmarks --include=CMakeLists.txt |
    sed 's/.*NAME //' | sort)
  check_names "${declared[@]}"
  echo "would build build/bench and run ${names[*]:-every benchmark program and comparison}" \
       "${passed[*]+${passed[*]}}" "${pin[*]+(pinned: ${pin[*]})}"
  exit 0
fi

bash Tools/install-packages.sh
mkdir -p build/bench
g++ -O2 -std=c++20 -I . -o build/bench/figure-header Tools/bench/figure-header.cpp
if [ ${#record[@]} -gt 0 ] && [ ${#force[@]} -eq 0 ]; then
  status=0
  changes=$(build/bench/figure-header --changes .) || status=$?
  if [ "$status" != 0 ]; then
    echo "$changes" >&2
    echo "refusing --record: the checkout has changes (above) or is no git checkout, so the figures would" \
         "name no commit; commit them, or give --force to record anyway (the files then say so)" >&2
    exit 3
  fi
  # Refuses before the build when the cores are busy already.
  "${pin[@]+"${pin[@]}"}" build/bench/figure-header --record . >/dev/null
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF >/dev/null
cmake --build build/bench --target bench -j "$(nproc)"
mapfile -t programs < <(find build/bench/Benchmarks -type f -executable -name '*Benchmark' | sort)
check_names "${programs[@]##*/}"
wanted() { [ ${#names[@]} -eq 0 ] || printf '%s\n' "${names[@]}" | grep -qxF -- "$1"; }

# The figure files written from here on are listed at the end, however the run ends.
started=$(mktemp build/bench/run-started.XXXXXX)
list_written() {
  local written
  written=$(find Benchmarks -type f -newer "$started" \( -name '*.csv' -o -name '*VsGodot.txt' \) | sort)
  rm -f "$started"
  if [ -n "$written" ]; then
    echo "figure files written:"
    echo "$written" | sed 's/^/  /'
  else
    echo "no figure file written"
  fi
}
trap list_written EXIT

failed=()
# Runs one program or comparison; a refusal to record ends the whole run.
run() {
  local name=$1 status=0
  shift
  echo "== $name"
  "${pin[@]+"${pin[@]}"}" "$@" || status=$?
  if [ "$status" = 3 ] && [ ${#record[@]} -gt 0 ]; then
    echo "$name refused to record; the run stops here" >&2
    exit 3
  fi
  [ "$status" = 0 ] || failed+=("$name (status $status)")
}

for program in "${programs[@]}"; do
  if wanted "${program##*/}"; then run "${program##*/}" "$program" "${passed[@]+"${passed[@]}"}"; fi
done
for name in "${comparisons[@]}"; do
  if wanted "$name"; then
    run "$name" env BUILD_DIR=build/bench bash "Tools/bench/$name.sh" "${passed[@]+"${passed[@]}"}"
  fi
done
# The physics comparison keeps a second figure file for stacks that never sleep.
if wanted physics-vs-godot; then
  run "physics-vs-godot --never-sleep" env BUILD_DIR=build/bench bash Tools/bench/physics-vs-godot.sh --never-sleep \
    "${passed[@]+"${passed[@]}"}"
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
