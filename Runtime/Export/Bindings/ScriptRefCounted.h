#pragma once
// A native record that managed objects may own (the script class RefCounted): the engine
// holds it by its first count, scripts by their count, and it goes once neither does.

#include <cstdint>

class ScriptRefCounted
{
public:
    virtual ~ScriptRefCounted() = default;

    std::int32_t firstCount = 0;
    std::int32_t scriptCount = 0;
};

// Drops one script reference; deletes the record when no count is above 0.
void ReleaseScriptReference(ScriptRefCounted* record);
