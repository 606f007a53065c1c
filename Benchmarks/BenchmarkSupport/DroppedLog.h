#pragma once
// Drops every log message from here on: a benchmark's runs log refusals nobody reads, and
// printing them would be timed with the work.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

inline void IgnoreBenchmarkLog(const std::string&, std::string&, int, std::string&, int&, int, Object*)
{
}

inline void DropBenchmarkLog()
{
    SetLogPreprocessCallback(&IgnoreBenchmarkLog);
}
