#!/usr/bin/env bash
# Compiler launcher of test code, fuzz replays and tools in the address-sanitizer tree: runs
# the test-code compiler (clang) where the build names the engine's compiler (gcc), and
# leaves out the options only gcc knows. Test code there is compiled unoptimised and without
# sanitizer instrumentation, and clang generates such code in about half of gcc's processor
# time; the objects link with the engine's through the same C++ ABI and standard library.
# Usage: TestCodeCompile.sh <test-code compiler> <engine compiler> <command...>, where the
# command may start with further launchers (a compiler cache).
compiler=$1 engine_compiler=$2
shift 2
# Every unit is compiled with POSIX thread support on, which clang records in a precompiled
# header and then requires of its users: gcc's -pthread of some targets only defines
# _REENTRANT, which all of them define.
args=()
header=0 out=""
previous=""
for arg in "$@"; do
  [ "$previous" = -x ] && [ "$arg" = c++-header ] && header=1
  [ "$previous" = -o ] && out=$arg
  previous=$arg
  case "$arg" in
    "$engine_compiler") args+=("$compiler") ;;
    --param=*|-Wno-subobject-linkage|-pthread) ;;
    *) args+=("$arg") ;;
  esac
done
# Making a precompiled header, clang reads the header that the command line's -include names
# through the precompiled copy beside it when there is one: the copy this command is about
# to replace, which must not be read.
if [ $header = 1 ] && [ -n "$out" ]; then
  rm -f "$out"
fi
exec "${args[@]}" -pthread
