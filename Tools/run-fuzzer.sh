#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in a tree of their own and runs one
# of them for the given number of seconds, growing its saved corpus: the archive
# Fuzz/**/<Target>/<Target>_seed_corpus.zip is unpacked into build/fuzz-corpora/<Target>,
# the run adds to that folder, and the folder is packed back into the archive.
# When the run added more inputs than MERGE_ABOVE (by default a tenth of the corpus, at
# least 50), libFuzzer's merge keeps of the new inputs only those that reach coverage
# the saved inputs and the regressions do not; every saved input stays. A run that ends
# in a fault packs what it found all the same and then fails with the fuzzer's status;
# the input that found the fault belongs in the target's "regressions" folder, named
# for the fault.
# Usage: Tools/run-fuzzer.sh [--dry-run] <TargetName> <seconds> [extra libFuzzer flags...]
# "--dry-run" checks the target (it has a saved corpus) and the seconds and prints what the
# script would build and run, doing neither.
set -euo pipefail
cd "$(dirname "$0")/.."
source Tools/fuzz-setup.sh
dry=no
if [ "${1:-}" = --dry-run ]; then dry=yes; shift; fi
if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [--dry-run] <TargetName> <seconds> [extra libFuzzer flags...]" >&2
  exit 2
fi
target=$1; seconds=$2; shift 2
if [ "$dry" = yes ]; then
  fuzz_paths "$target" >&2
  echo "would build $target in build/fuzz and run it for $seconds seconds on $archive${*:+ with $*}"
  exit 0
fi
fuzz_configure
cmake --build build/fuzz --target "$target" -j "$(nproc)"
fuzz_paths "$target"
fuzz_export_suppressions
fuzz_unpack_corpus
before=$(ls -A "$corpus" | wc -l)

# Inputs that once found a fault start every run too; new inputs go to the corpus only.
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$@" "$corpus" $regressions || status=$?

grown=$(( $(ls -A "$corpus" | wc -l) - before ))
threshold=${MERGE_ABOVE:-$(( before / 10 > 50 ? before / 10 : 50 ))}
packed=$corpus
if [ "$grown" -gt "$threshold" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/merged" "$work/new"
  # The saved inputs and the regressions come first, so only new inputs that add to
  # what they reach join them.
  python3 "$corpus_archive_tool" unpack "$archive" "$work/merged"
  for input in "$corpus"/*; do
    [ -e "$work/merged/${input##*/}" ] || cp "$input" "$work/new/"
  done
  fuzz_copy_regressions "$work/merged"
  if "$binary" -merge=1 -timeout=10 -rss_limit_mb=4096 "$work/merged" "$work/new" >"$work/merge.log" 2>&1; then
    rm -f "$work/merged"/regression-*
    echo "$target: $grown new inputs, $(( $(ls -A "$work/merged" | wc -l) - before )) kept by the merge"
    packed=$work/merged
  else
    # Without a merge every new input is kept: nothing found is lost.
    tail -n 20 "$work/merge.log"
    echo "$target: the merge failed; all $grown new inputs are kept"
  fi
else
  echo "$target: $grown new inputs"
fi
fuzz_pack_corpus "$packed"
exit "$status"
