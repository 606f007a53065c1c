# Sourced by the fuzz scripts: the fuzz tree (libFuzzer targets built with clang 14 in a
# tree of their own) and where a target's binary, corpus, regressions and leak
# suppressions lie.

# Installs what the build needs and configures build/fuzz.
fuzz_configure() {
  bash Tools/install-packages.sh
  cmake -S . -B build/fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DBUILD_BENCHMARKS=OFF >/dev/null
}

# Sets binary, corpus, regressions (empty when the target has none) and suppressions
# (empty when none) for the target named; fails when its corpus folder is missing.
fuzz_paths() {
  local target=$1
  binary=$(find build/fuzz/Fuzz -type f -executable -name "$target" 2>/dev/null | head -n 1 || true)
  corpus=$(find Fuzz -type d -path "*/$target/corpus" | head -n 1)
  [ -n "$corpus" ] || { echo "no corpus folder Fuzz/**/$target/corpus"; return 1; }
  # Inputs that once found a fault, kept beside the corpus.
  regressions="$(dirname "$corpus")/regressions"
  [ -d "$regressions" ] || regressions=
  # Leaks inside a third-party library that the target cannot free are listed beside the corpus.
  suppressions="$(dirname "$corpus")/lsan-suppressions.txt"
  [ -f "$suppressions" ] || suppressions=
}

# Exports LSAN_OPTIONS with the target's suppressions, when it has any.
fuzz_export_suppressions() {
  [ -z "$suppressions" ] || export LSAN_OPTIONS="suppressions=$(realpath "$suppressions"):print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
}
