// Reads mutated clips through the fast reader of the data's byte order and, with a stored
// tree, through the converting reader; then takes the ranges, evaluates every curve at a
// few times, crops copies with and without a loop frame, and writes the clip back in both
// byte orders and reads it again. Nothing may crash, leak, hang or allocate beyond what
// the bytes can hold.

#include "Fuzz/Runtime/Animation/AnimationClipFuzzTarget.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/fuzz/StoredObjectInput.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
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
    const std::vector<std::uint8_t> written = WriteFuzzedObject(clip);
    for (bool loop : {false, true})
    {
        FuzzObjectOf<AnimationClip> copy;
        ReadFuzzedObjectFast(written, 0, false, *copy);
        copy->CropToFrameRange(frames[0], frames[1], loop);
        (void)copy->GetRange();
        (void)WriteFuzzedObject(*copy);
    }

    // Back in both byte orders.
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    clip.VirtualTransfer(builder);
    std::vector<std::uint8_t> swapped;
    std::string error;
    if (SwapStoredByteOrder(tree, written, swapped, error))
    {
        FuzzObjectOf<AnimationClip> again;
        ReadFuzzedObjectFast(swapped, 0, true, *again);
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
    ReadStoredObjectInputBothWays<AnimationClip>(input, [&](AnimationClip& clip) { Exercise(clip, data, size); });
    return 0;
}
