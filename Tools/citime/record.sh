#!/usr/bin/env bash
# Runs a command under GNU time and appends the processor time it and its children took to a
# log: the compiler, linker and test launcher of Tools/run-tests.sh's trees when it writes
# the time table (Tools/citime/table.py reads the log).
# Usage: record.sh <compile|link|test> <command> [arguments...]
# The log is the file ENGINE_STEP_LOG names (one per stage of run-tests.sh); without it the
# command just runs. A log line: kind, user seconds, system seconds, wall seconds, working
# folder, what was made or run, separated by tabs.
kind=$1
shift
[ -n "${ENGINE_STEP_LOG:-}" ] || exec "$@"
what=""
if [ "$kind" = test ]; then
  what="${1##*/}"
  for arg in "${@:2}"; do
    case "$arg" in --gtest_filter=*) what+=" ${arg#--gtest_filter=}" ;; esac
  done
else
  args=("$@")
  for ((i = 0; i < ${#args[@]} - 1; i++)); do
    [ "${args[i]}" = -o ] && what=${args[i + 1]}
  done
fi
# GNU time reads % as a format directive.
entry="$kind	%U	%S	%e	${PWD//%/%%}	${what//%/%%}"
exec /usr/bin/time -a -o "$ENGINE_STEP_LOG" -f "$entry" "$@"
