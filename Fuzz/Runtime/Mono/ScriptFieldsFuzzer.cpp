// Reads the fields of a script class with a field of every kind through the converting
// reader, driven by a mutated stored tree and mutated bytes, then through the streamed
// reader of the data's byte order, then writes and remaps what was read. Nothing may
// crash, hang or allocate beyond what the bytes can hold.

#include "Fuzz/Runtime/Mono/ScriptFieldsFuzzTarget.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
class ClearingRemap : public PPtrRemapFunctor
{
public:
    std::int32_t Remap(std::int32_t, std::uint32_t) override { return 0; }
};

template <class Reader>
void ReadStreamed(MonoObject* object, std::vector<std::uint8_t>& bytes)
{
    VectorCache cache(bytes);
    Reader reader;
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
    TransferScriptFields(ScriptFieldsFuzzContext(object), reader);
    reader.GetCachedReader().End();
}
} // namespace

// Mono turns null references into exceptions through its own SIGSEGV handler, so the
// sanitizer must leave that signal to it; Mono's own allocations look like leaks.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!StartScriptFieldsFuzzRuntime())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool bigEndian = (data[0] & kScriptFieldsFuzzBigEndian) != 0;
    const std::size_t treeSize = data[1] | (static_cast<std::size_t>(data[2]) << 8);
    if (size - 3 < treeSize)
        return 0;
    TypeTree stored;
    const std::uint8_t* cursor = data + 3;
    if (!TypeTree::Read(stored, cursor, data + 3 + treeSize, 6, bigEndian))
        return 0;
    std::vector<std::uint8_t> bytes(data + 3 + treeSize, data + size);

    MonoObject* safe = NewScriptFieldsFuzzObject("FuzzFields");
    {
        VectorCache cache(bytes);
        SafeBinaryRead reader;
        reader.Init(cache, stored, 0, static_cast<std::int64_t>(bytes.size()),
                    bigEndian ? static_cast<std::uint32_t>(kSwapEndianess) : 0u);
        if (reader.BeginField("Base", "FuzzFields", nullptr) != SafeBinaryRead::kNotFound)
        {
            TransferScriptFields(ScriptFieldsFuzzContext(safe), reader);
            reader.EndField();
        }
        reader.GetCachedReader().End();
    }

    MonoObject* fast = NewScriptFieldsFuzzObject("FuzzFields");
    if (bigEndian)
        ReadStreamed<FastBinaryReadSwapped>(fast, bytes);
    else
        ReadStreamed<FastBinaryRead>(fast, bytes);

    // Whatever was read is written and remapped again as it stands.
    for (MonoObject* object : {safe, fast})
    {
        std::vector<std::uint8_t> written;
        VectorCache cache(written);
        BinaryWrite writer;
        writer.GetCachedWriter().Init(cache, 0);
        TransferScriptFields(ScriptFieldsFuzzContext(object), writer);
        writer.GetCachedWriter().End();
        ClearingRemap remap;
        PPtrRemapTransfer remapper(remap, true);
        TransferScriptFields(ScriptFieldsFuzzContext(object), remapper);
    }
    return 0;
}
