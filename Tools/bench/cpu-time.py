"""Runs a command and prints the processor time (user + system) that it and its threads
used, in milliseconds, as "cpu_ms <value>", after the command's own output. Exits with the
command's exit code.

Usage: cpu-time.py COMMAND [ARGS...]
"""
import os
import subprocess
import sys

process = subprocess.Popen(sys.argv[1:])
_, status, usage = os.wait4(process.pid, 0)
process.returncode = os.waitstatus_to_exitcode(status)
sys.stdout.flush()
print(f"cpu_ms {(usage.ru_utime + usage.ru_stime) * 1000.0:.1f}")
sys.exit(process.returncode if process.returncode >= 0 else 1)
