/*
 * Swaps each filled slot of gGL for a forwarder that adds to a per-slot count and calls the saved
 * function, and puts the whole table back on destruction. Counts, originals and saved table are
 * shared by the whole program, so only one counter may live at a time.
 */
#include "Tests/Runtime/GfxDevice/opengl/GLCallCounter.h"

#include <cstring>

namespace
{
std::array<int, kGLEntryPointCount> gCallCounts{};
std::array<void*, kGLEntryPointCount> gOriginalSlots{};
GLEntryPoints gSavedTable;

// The index makes a separate function for each slot, even where two slots have the same signature.
template <int Index, typename R, typename... A>
R CountingForwarder(A... arguments)
{
    ++gCallCounts[Index];
    return reinterpret_cast<R (*)(A...)>(gOriginalSlots[Index])(arguments...);
}

template <int Index, typename R, typename... A>
R (*ForwarderFor(R (*)(A...)))(A...)
{
    return &CountingForwarder<Index, R, A...>;
}

const char* const kEntryNames[kGLEntryPointCount] = {
#define QUARN_GL_ENTRY_NAME(type, name) #name,
    QUARN_GL_ENTRY_POINTS(QUARN_GL_ENTRY_NAME)
#undef QUARN_GL_ENTRY_NAME
};
} // namespace

GLCallCounter::GLCallCounter()
{
    gSavedTable = gGL;
// An empty slot stays null, so code that tests for a missing function still finds it missing.
#define QUARN_GL_WRAP(type, name)                                                  \
    gOriginalSlots[kGLEntry_##name] = reinterpret_cast<void*>(gGL.name);           \
    if (gGL.name != nullptr)                                                       \
        gGL.name = ForwarderFor<kGLEntry_##name>(gGL.name);
    QUARN_GL_ENTRY_POINTS(QUARN_GL_WRAP)
#undef QUARN_GL_WRAP
    Reset();
}

GLCallCounter::~GLCallCounter()
{
    gGL = gSavedTable;
}

void GLCallCounter::Reset()
{
    gCallCounts.fill(0);
}

int GLCallCounter::Calls(GLEntryPointIndex entry) const
{
    return gCallCounts[entry];
}

int GLCallCounter::TotalGLCalls() const
{
    int total = 0;
    // Compares the start of the name, so names that begin with "wgl" or "egl" are left out.
    for (int i = 0; i < kGLEntryPointCount; ++i)
        if (std::strncmp(kEntryNames[i], "gl", 2) == 0)
            total += gCallCounts[i];
    return total;
}

const char* GLCallCounter::EntryName(GLEntryPointIndex entry)
{
    return kEntryNames[entry];
}
