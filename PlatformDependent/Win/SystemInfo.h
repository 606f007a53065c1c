#pragma once
// What the player knows of the machine it runs on.

// Processors this process may run on (the CPUs in its affinity mask); at least 1.
int GetProcessorCount();
