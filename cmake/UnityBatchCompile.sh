#!/usr/bin/env bash
# Compiler launcher of the test executables: compiles a unity batch as one translation unit
# and, when its files cannot share one (two of them define the same name at namespace
# scope, which test files often do in anonymous namespaces), compiles each file of the
# batch on its own and joins the objects into the batch's object file. Any other source is
# compiled as it is. Usage: UnityBatchCompile.sh <compiler> <arguments...>
set -uo pipefail

args=("$@")
out="" depfile="" source=""
for ((i = 1; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -o) out=${args[i + 1]} ;;
    -MF) depfile=${args[i + 1]} ;;
    -c) source=${args[i + 1]} ;;
  esac
done

case "$source" in
  */Unity/unity_*_cxx.cxx) ;;
  *) exec "$@" ;;
esac

work=$(mktemp -d "${out}.parts.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

if "$@" 2>"$work/batch.log"; then
  cat "$work/batch.log" >&2
  exit 0
fi

mapfile -t files < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$source")
if [ ${#files[@]} -eq 0 ]; then
  cat "$work/batch.log" >&2
  exit 1
fi
first_error=$(grep -m1 'error' "$work/batch.log")
echo "note: ${source##*/} compiles its files one by one, they do not build as one unit: ${first_error}" >&2

objects=()
deps=()
for ((n = 0; n < ${#files[@]}; n++)); do
  part=("${args[@]}")
  for ((i = 1; i < ${#part[@]}; i++)); do
    case "${part[i]}" in
      -o) part[i + 1]="$work/$n.o" ;;
      -MF) part[i + 1]="$work/$n.d" ;;
      -c) part[i + 1]=${files[n]} ;;
    esac
  done
  "${part[@]}" || exit 1
  objects+=("$work/$n.o")
  deps+=("$work/$n.d")
done

ld -r -o "$out" "${objects[@]}" || exit 1
if [ -n "$depfile" ]; then
  # One rule for the batch's object that names the headers of every file.
  {
    printf '%s:' "$out"
    for d in "${deps[@]}"; do
      [ -f "$d" ] && sed -e '1s/^[^:]*://' "$d" | sed -e 's/\\$//' | tr '\n' ' '
    done
    printf '\n'
  } >"$depfile"
fi
