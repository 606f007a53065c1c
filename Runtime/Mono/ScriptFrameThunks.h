#pragma once
// The per-frame script methods (Update, LateUpdate, FixedUpdate) called through native
// entry points of the runtime instead of its general invoke, which looks the method's
// invoke wrapper up and checks its arguments on every call: with thousands of behaviours
// that is a large part of a frame.

#include "Runtime/Mono/MonoTypes.h"

#include <array>
#include <cstddef>

// The per-frame slots come first among a script's fixed method slots.
constexpr int kFrameMethodCount = 3;

// A native entry point of a parameterless instance method that returns nothing: the
// instance, and where an exception the method leaves uncaught is stored.
typedef void (*ScriptFrameThunk)(MonoObject* instance, MonoObject** exception);

// The entry point of the method, or null when the method must go through the general
// invoke: it returns a value, or its body is short enough for the runtime to copy into
// the entry point, where it would leave no frame of its own in an exception's stack trace
// (the log names the script's file and line from that frame).
ScriptFrameThunk MakeScriptFrameThunk(MonoMethod* method);

// One script's entry points by slot, made on the main thread the first time a slot is
// called (in the script domain that runs it) and forgotten whenever the script's method
// cache is rebuilt.
class ScriptFrameThunks
{
public:
    // Null when the slot's method goes through the general invoke.
    ScriptFrameThunk Get(int slot, MonoMethod* method)
    {
        const std::size_t index = static_cast<std::size_t>(slot);
        if (!m_Made[index])
        {
            m_Thunks[index] = MakeScriptFrameThunk(method);
            m_Made[index] = true;
        }
        return m_Thunks[index];
    }

    void Clear()
    {
        m_Thunks.fill(nullptr);
        m_Made.fill(false);
    }

private:
    std::array<ScriptFrameThunk, kFrameMethodCount> m_Thunks{};
    std::array<bool, kFrameMethodCount> m_Made{};
};
