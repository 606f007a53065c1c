#!/usr/bin/env bash
# Shrinks saved fuzz corpora with libFuzzer's merge, in the fuzz tree of run-fuzzer.sh.
# For each target (every target with a saved corpus when none is named) its archive
# <Target>_seed_corpus.zip is unpacked under build/; the named seeds stay, the inputs of
# its "regressions" folder (kept because they once found a fault) stay where they are,
# and of the other corpus inputs only those that reach coverage beyond the seeds and the
# regressions remain; the rest is packed back into the archive. The merge picks them by
# set cover: a corpus already merged input by input keeps nearly all its inputs under a
# plain -merge=1, while a set cover keeps the same features with about half of them.
# Usage: Tools/minimise-fuzz-corpora.sh [TargetName...]   (JOBS sets the build's jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
source Tools/fuzz-setup.sh
fuzz_configure

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(fuzz_targets_with_corpus)
fi
cmake --build build/fuzz --target "${targets[@]}" -j "${JOBS:-$(nproc)}"

# libFuzzer names the inputs it keeps by the SHA-1 of their bytes; other names are seeds.
is_generated() { [[ ${1##*/} =~ ^[0-9a-f]{40}$ ]]; }

for target in "${targets[@]}"; do
  fuzz_paths "$target"
  [ -n "$binary" ] || { echo "no binary for $target"; exit 1; }
  fuzz_unpack_corpus
  work=$(mktemp -d)
  # A failed merge leaves the archive as it was; its scratch copies go either way.
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/kept" "$work/candidates"
  for input in "$corpus"/*; do
    if is_generated "$input"; then cp "$input" "$work/candidates/"; else cp "$input" "$work/kept/"; fi
  done
  fuzz_copy_regressions "$work/kept"
  before=$(ls "$work/candidates" | wc -l)
  (
    fuzz_export_suppressions
    "$binary" -set_cover_merge=1 -timeout=10 -rss_limit_mb=4096 "$work/kept" "$work/candidates" >"$work/merge.log" 2>&1
  ) || { tail -n 20 "$work/merge.log"; echo "merge of $target failed"; exit 1; }
  # What the merge added to the kept inputs replaces the generated inputs.
  for input in "$corpus"/*; do is_generated "$input" && rm "$input"; done
  for input in "$work/kept"/*; do is_generated "$input" && cp "$input" "$corpus/"; done
  after=$(find "$corpus" -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' | wc -l)
  echo "$target: $before generated inputs, $after kept"
  fuzz_pack_corpus
  rm -rf "$work"
done
