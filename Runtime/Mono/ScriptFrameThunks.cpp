/*
 * Decides whether a per-frame method gets a native entry point. MakeScriptFrameThunk tests the
 * signature, then the flags and body size, and returns null, meaning the general invoke, as soon
 * as a test fails.
 */
#include "Runtime/Mono/ScriptFrameThunks.h"

#include "PlatformDependent/Linux/MonoShim/RuntimeSettings.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <cstdint>

namespace
{
// The runtime's type code of "void".
constexpr int kMonoTypeVoid = 0x01;
// Method implementation flags.
constexpr std::uint32_t kNoInlining = 0x0008;
constexpr std::uint32_t kAggressiveInlining = 0x0100;

bool ReturnsNothing(MonoMethod* method)
{
    MonoType* returnType = mono_signature_get_return_type(mono_method_signature(method));
    return returnType != nullptr && mono_type_get_type(returnType) == kMonoTypeVoid;
}

// Whether the runtime keeps the method a call of its own when it compiles a caller.
bool KeepsItsOwnFrame(MonoMethod* method)
{
    std::uint32_t implementationFlags = 0;
    mono_method_get_flags(method, &implementationFlags);
    // Tested first, so a method carrying both flags counts as keeping its frame.
    if ((implementationFlags & kNoInlining) != 0)
        return true;
    if ((implementationFlags & kAggressiveInlining) != 0)
        return false;
    MonoMethodHeader* header = mono_method_get_header(method);
    if (header == nullptr)
        return false;
    std::uint32_t codeSize = 0;
    std::uint32_t maxStack = 0;
    mono_method_header_get_code(header, &codeSize, &maxStack);
    // The size has been copied out by now, so the header can be released before the comparison.
    mono_metadata_free_mh(header);
    // A body exactly as long as the limit still counts as short enough to inline.
    return codeSize > static_cast<std::uint32_t>(kMonoInlineLengthLimit);
}
} // namespace

ScriptFrameThunk MakeScriptFrameThunk(MonoMethod* method)
{
    if (method == nullptr || !ReturnsNothing(method) || !KeepsItsOwnFrame(method))
        return nullptr;
    return reinterpret_cast<ScriptFrameThunk>(mono_method_get_unmanaged_thunk(method));
}
