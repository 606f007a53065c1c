#!/usr/bin/env bash
# Compiler launcher of the test executables: compiles a unity batch as one translation unit
# and, when its files cannot share one (two of them define the same name at namespace
# scope, which test files often do in anonymous namespaces), compiles its files in smaller
# groups and joins their objects into the batch's object file. Any other source is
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
echo "note: ${source##*/} compiles its files in smaller groups, they do not build as one unit: ${first_error}" >&2

# Splits a group that does not build as one unit: the file that its first error names (the
# second of two that define the same name) goes into a unit of its own, between the files
# before it and those after it; when the error names none of the group's files, the group is
# split in halves. Each part that fails again is split the same way, so clashing files end
# up apart while the rest still share units, in their order. A single file that fails has a
# real error, which ends the compile.
objects=()
deps=()
parts=0
split_group() {
  local log=$1 i at=-1
  shift
  if [ $# -eq 1 ]; then
    compile_group "$1"
    return
  fi
  local failed
  failed=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error.*/\1/p' "$log" | head -n 1)
  for ((i = 1; i <= $#; i++)); do
    [ "${!i}" = "$failed" ] && { at=$i; break; }
  done
  if [ $at -lt 0 ]; then
    local half=$(($# / 2))
    compile_group "${@:1:half}"
    compile_group "${@:half+1}"
    return
  fi
  [ $at -gt 1 ] && compile_group "${@:1:at-1}"
  compile_group "${@:at:1}"
  [ $at -lt $# ] && compile_group "${@:at+1}"
  return 0
}
compile_group() {
  local n=$parts
  parts=$((parts + 1))
  local unit
  if [ $# -eq 1 ]; then
    unit=$1
  else
    unit="$work/group$n.cxx"
    printf '#include "%s"\n' "$@" >"$unit"
  fi
  local part=("${args[@]}") i
  for ((i = 1; i < ${#part[@]}; i++)); do
    case "${part[i]}" in
      -o) part[i + 1]="$work/$n.o" ;;
      -MF) part[i + 1]="$work/$n.d" ;;
      -c) part[i + 1]=$unit ;;
    esac
  done
  if [ $# -eq 1 ]; then
    "${part[@]}" || exit 1
  elif ! "${part[@]}" 2>"$work/group$n.log"; then
    split_group "$work/group$n.log" "$@"
    return
  else
    cat "$work/group$n.log" >&2
  fi
  objects+=("$work/$n.o")
  deps+=("$work/$n.d")
}
split_group "$work/batch.log" "${files[@]}"

ld -r -o "$out" "${objects[@]}" || exit 1
if [ -n "$depfile" ]; then
  # One rule for the batch's object that names the headers of every file.
  {
    printf '%s:' "$out"
    for d in "${deps[@]}"; do
      # A group's own unit is a scratch file: it is left out.
      [ -f "$d" ] && sed -e '1s/^[^:]*://' -e "s|$work/group[0-9]*\\.cxx||g" "$d" | sed -e 's/\\$//' | tr '\n' ' '
    done
    printf '\n'
  } >"$depfile"
fi
