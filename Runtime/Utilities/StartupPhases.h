#pragma once
// Where a start of the player spends its time, for the start-up benchmark: when the
// environment variable "QUARN_STARTUP_PHASES" is set (to anything), each MarkStartupPhase
// writes "startup_phase <name> <microseconds since 1970 on the system clock>" to standard
// output, which the benchmark reads beside the time it started the process at. Unset,
// marking costs one test of a flag read once.

// `name` is one word (the benchmark splits lines at blanks).
void MarkStartupPhase(const char* name);
