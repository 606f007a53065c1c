// Reads mutated clips through the fast reader of the data's byte order and, with a stored
// tree, through the converting reader; then takes the ranges, evaluates every curve at a
// few times, crops copies with and without a loop frame, and writes the clip back in both
// byte orders and reads it again. Nothing may crash, leak, hang or allocate beyond what
// the bytes can hold.

#include "Fuzz/Runtime/Animation/AnimationClipFuzzTarget.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/fuzz/StoredObjectInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ClipHandle
{
    AnimationClip* clip;
    ClipHandle()
        : clip(static_cast<AnimationClip*>(
              CreateObjectOfClass(AnimationClip::kClassID, 0, nullptr, ObjectCreationMode::Unregistered)))
    {
    }
    ~ClipHandle() { DeleteObjectWithAllocator(clip); }
    ClipHandle(const ClipHandle&) = delete;
    ClipHandle& operator=(const ClipHandle&) = delete;
};

template <class Reader>
void ReadFast(std::vector<std::uint8_t> bytes, AnimationClip& clip)
{
    VectorCache cache(bytes);
    Reader reader(0);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
    clip.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

std::vector<std::uint8_t> Write(AnimationClip& clip)
{
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(0);
    writer.GetCachedWriter().Init(cache, 0);
    clip.VirtualTransfer(writer);
    writer.GetCachedWriter().End();
    return bytes;
}

template <class Records>
void EvaluateAll(Records& records, const float (&times)[4])
{
    for (auto& record : records)
    {
        for (float time : times)
            (void)record.curve.Evaluate(time);
        (void)record.curve.EvaluateUncached(times[1]);
    }
}

void Exercise(AnimationClip& clip, const std::uint8_t* data, std::size_t size)
{
    const AnimationClip::Range range = clip.GetRange();
    (void)clip.GetRangeWithWrap();
    const float times[4] = {range.first, (range.first + range.second) * 0.5f, range.second + 1.0f, -3.5f};
    EvaluateAll(clip.GetRotationCurves(), times);
    EvaluateAll(clip.GetPositionCurves(), times);
    EvaluateAll(clip.GetScaleCurves(), times);
    EvaluateAll(clip.GetFloatCurves(), times);

    // Frames for the crops from the input's first bytes, any int included.
    std::int32_t frames[2] = {0, 30};
    std::memcpy(frames, data, std::min(size, sizeof(frames)));
    const std::vector<std::uint8_t> written = Write(clip);
    for (bool loop : {false, true})
    {
        ClipHandle copy;
        ReadFast<FastBinaryRead>(written, *copy.clip);
        copy.clip->CropToFrameRange(frames[0], frames[1], loop);
        (void)copy.clip->GetRange();
        (void)Write(*copy.clip);
    }

    // Back in both byte orders.
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    clip.VirtualTransfer(builder);
    std::vector<std::uint8_t> swapped;
    std::string error;
    if (SwapStoredByteOrder(tree, written, swapped, error))
    {
        ClipHandle again;
        ReadFast<FastBinaryReadSwapped>(swapped, *again.clip);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAllClasses();
    InitializeAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StoredObjectInput input;
    if (!ParseStoredObjectInput(data, size, kClipFuzzBigEndian, kClipFuzzStoredTree, input))
        return 0;
    const bool bigEndian = input.bigEndian;
    const bool hasTree = input.hasTree;
    const TypeTree& stored = input.tree;
    const std::vector<std::uint8_t>& bytes = input.bytes;

    ClipHandle fast;
    if (bigEndian)
        ReadFast<FastBinaryReadSwapped>(bytes, *fast.clip);
    else
        ReadFast<FastBinaryRead>(bytes, *fast.clip);
    Exercise(*fast.clip, data, size);

    if (hasTree)
    {
        ClipHandle safe;
        std::vector<std::uint8_t> copy = bytes;
        VectorCache cache(copy);
        SafeBinaryRead reader;
        reader.Init(cache, stored, 0, static_cast<std::int64_t>(copy.size()),
                    bigEndian ? static_cast<std::uint32_t>(kSwapEndianess) : 0u);
        safe.clip->VirtualTransfer(reader);
        reader.GetCachedReader().End();
        Exercise(*safe.clip, data, size);
    }
    return 0;
}
