#!/usr/bin/env bash
# Packs plain fuzz corpus folders into the targets' saved corpora: each folder
# Fuzz/**/<Target>/corpus joins the archive <Target>_seed_corpus.zip beside it (created
# when missing; an input of the folder replaces one of the same name, so seed files a
# seed program wrote again take their new bytes), the archive is read back and checked
# to hold every input of the folder byte for byte, and only then is the folder deleted.
# The CMakeLists.txt above the target then names the archive as its CORPUS. Run it again
# whenever a folder appears: after a seed program wrote into <Target>/corpus, or when a
# branch brings a new target with a plain corpus folder. Regressions stay plain files.
# Usage: Tools/pack-fuzz-corpora.sh   (then commit the archives and the deleted folders)
set -euo pipefail
cd "$(dirname "$0")/.."
corpus_archive_tool=Tools/fuzz/corpus-archive.py

mapfile -t folders < <(find Fuzz -type d -name corpus | sort)
[ ${#folders[@]} -gt 0 ] || { echo "no plain corpus folders left"; exit 0; }
for folder in "${folders[@]}"; do
  target_folder=$(dirname "$folder")
  target=$(basename "$target_folder")
  archive="$target_folder/${target}_seed_corpus.zip"
  if [ -f "$archive" ]; then
    # The archive's own inputs stay; the tool checks the union it wrote by reading it back.
    python3 "$corpus_archive_tool" add "$archive" "$folder"
  else
    python3 "$corpus_archive_tool" pack "$archive" "$folder"
    python3 "$corpus_archive_tool" verify "$archive" "$folder"
  fi
  check=$(mktemp -d)
  python3 "$corpus_archive_tool" unpack "$archive" "$check"
  for input in "$folder"/*; do
    [ -f "$input" ] || continue
    cmp -s "$input" "$check/${input##*/}" || { echo "$archive lacks $input"; exit 1; }
  done
  rm -rf "$check" "$folder"
  # The target's corpus argument names the archive from now on.
  sed -i -E 's#/([^/[:space:])]+)/corpus([[:space:])])#/\1/\1_seed_corpus.zip\2#g' \
    "$(dirname "$target_folder")/CMakeLists.txt"
done
