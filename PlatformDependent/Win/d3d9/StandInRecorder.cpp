/*
 * Tallies device calls by method name, logs the recent ones, and decides when an injected failure
 * falls due. Unchanged setter calls go into two maps, one by method and one by item, so totals and
 * details can be read separately.
 */
#include "PlatformDependent/Win/d3d9/StandInRecorder.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstdarg>
#include <cstdio>

std::string StateNumberText(unsigned state)
{
    char text[24];
    std::snprintf(text, sizeof(text), "state %u", state);
    return text;
}

void StandInRecorder::CountCall(const char* method)
{
    ++m_Calls[method];
    ++m_TotalCalls;
    m_CallLog.emplace_back(method);
    // The 257th call pushes out the oldest, while the counters keep counting it.
    if (m_CallLog.size() > kLogLength)
        m_CallLog.pop_front();
}

void StandInRecorder::CountUnchanged(const char* method)
{
    ++m_Unchanged[method];
    ++m_UnchangedItems[method];
}

void StandInRecorder::CountUnchanged(const char* method, const std::string& detail)
{
    ++m_Unchanged[method];
    ++m_UnchangedItems[std::string(method) + " " + detail];
}

void StandInRecorder::ValidationError(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 511 characters is cut.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    ++m_ValidationErrors;
    m_ValidationMessages.emplace_back(text);
    PrintConsole("d3d stand-in: %s\n", text);
}

int StandInRecorder::GetCalls(const std::string& method) const
{
    // Looking up with find keeps a query from adding a zero entry.
    auto found = m_Calls.find(method);
    return found != m_Calls.end() ? found->second : 0;
}

int StandInRecorder::GetUnchangedCalls(const std::string& method) const
{
    auto found = m_Unchanged.find(method);
    return found != m_Unchanged.end() ? found->second : 0;
}

// Validation errors and pending injected failures survive this.
void StandInRecorder::ClearCounts()
{
    m_Calls.clear();
    m_Unchanged.clear();
    m_UnchangedItems.clear();
    m_CallLog.clear();
    m_TotalCalls = 0;
    draws.clear();
}

bool StandInRecorder::TakeCreationFailure()
{
    if (failCreations <= 0)
        return false;
    // With creationsBeforeFailure 3 and failCreations 2, three calls succeed, two fail, and later
    // ones succeed.
    if (creationsBeforeFailure > 0)
    {
        --creationsBeforeFailure;
        return false;
    }
    --failCreations;
    return true;
}

bool StandInRecorder::TakeLockFailure()
{
    if (failLocks <= 0)
        return false;
    --failLocks;
    return true;
}
