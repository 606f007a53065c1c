# Sourced by the fuzz scripts: the fuzz tree (libFuzzer targets built with clang 14 in a
# tree of their own) and where a target's binary, saved corpus, regressions and leak
# suppressions lie. A target's saved corpus is one archive, <Target>_seed_corpus.zip in
# the target's folder under Fuzz/; the scripts work on it unpacked under build/.

corpus_archive_tool=Tools/fuzz/corpus-archive.py

# Installs what the build needs and configures build/fuzz.
fuzz_configure() {
  bash Tools/install-packages.sh
  cmake -S . -B build/fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DBUILD_BENCHMARKS=OFF >/dev/null
}

# The names of every target with a saved corpus, sorted.
fuzz_targets_with_corpus() {
  find Fuzz -type f -name '*_seed_corpus.zip' -printf '%f\n' | sed 's/_seed_corpus\.zip$//' | sort
}

# Sets binary, archive (the saved corpus), corpus (its working folder under build/,
# not yet unpacked), regressions (empty when the target has none) and suppressions (empty
# when none) for the target named; fails when its archive is missing.
fuzz_paths() {
  local target=$1
  binary=$(find build/fuzz/Fuzz -type f -executable -name "$target" 2>/dev/null | head -n 1 || true)
  archive=$(find Fuzz -type f -path "*/$target/${target}_seed_corpus.zip" | head -n 1)
  if [ -z "$archive" ]; then
    echo "no saved corpus Fuzz/**/$target/${target}_seed_corpus.zip"
    if find Fuzz -type d -path "*/$target/corpus" | grep -q .; then
      echo "(its corpus is a plain folder: pack it with Tools/pack-fuzz-corpora.sh)"
    fi
    return 1
  fi
  local folder
  folder=$(dirname "$archive")
  corpus="build/fuzz-corpora/$target"
  # Inputs that once found a fault, kept as plain files in the target's folder.
  regressions="$folder/regressions"
  [ -d "$regressions" ] || regressions=
  # Leaks inside a third-party library that the target cannot free are listed in its folder.
  suppressions="$folder/lsan-suppressions.txt"
  [ -f "$suppressions" ] || suppressions=
}

# Exports LSAN_OPTIONS with the target's suppressions, when it has any.
fuzz_export_suppressions() {
  [ -z "$suppressions" ] || export LSAN_OPTIONS="suppressions=$(realpath "$suppressions"):print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}

# Unpacks the target's archive into its working folder, emptied first.
fuzz_unpack_corpus() {
  python3 "$corpus_archive_tool" unpack "$archive" "$corpus"
}

# Packs the given folder (the working folder when none is given) back into the archive;
# an archive whose inputs did not change is left as it was.
fuzz_pack_corpus() {
  python3 "$corpus_archive_tool" pack "$archive" "${1:-$corpus}"
}

# Copies the target's regressions into the folder given, each named "regression-<name>"
# (a name no corpus input has), so that a merge counts what they reach.
fuzz_copy_regressions() {
  local into=$1 input
  [ -n "$regressions" ] || return 0
  for input in "$regressions"/*; do
    [ -f "$input" ] && cp "$input" "$into/regression-${input##*/}"
  done
  return 0
}
