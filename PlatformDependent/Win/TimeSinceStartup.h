#pragma once
// The clock all engine time derives from.

// Seconds since the first call, in double precision; the first call returns 0.
// Safe to call from any thread.
double GetTimeSinceStartup();
