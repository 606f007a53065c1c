// Reads mutated serialized clips of versions 1 to 3 in either byte order through the
// converting reader (by the tree the version stored) and, for the current version,
// through the fast reader of that byte order. Whatever was read is written back, in both
// byte orders, and must read back the same. Old clips become WAV data whose header
// describes exactly the samples behind it, or stay empty. Nothing may crash, leak or
// allocate beyond what the bytes can hold.

#include "Fuzz/Runtime/Audio/AudioClipFuzzTarget.h"
#include "Tests/Runtime/Audio/OldAudioClipLayout.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The trees versions 1, 2 and 3 stored, built once.
const TypeTree& StoredTree(int version)
{
    static const std::vector<TypeTree> trees = [] {
        std::vector<TypeTree> built(4);
        for (int old : {1, 2})
        {
            FuzzObjectOf<OldAudioClipLayout> layout;
            layout->version = old;
            BuildTypeTree(*layout, built[old], 0);
            built[old].typeName = "AudioClip";
        }
        FuzzObjectOf<AudioClip> clip;
        BuildTypeTree(*clip, built[3], 0);
        return built;
    }();
    return trees[version];
}

std::uint32_t LittleU32(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void CheckSameStoredFields(const AudioClip& a, const AudioClip& b)
{
    FUZZ_CHECK(a.GetFormat() == b.GetFormat());
    FUZZ_CHECK(a.GetType() == b.GetType());
    FUZZ_CHECK(a.Is3D() == b.Is3D());
    FUZZ_CHECK(a.GetAudioData() == b.GetAudioData());
}

// Written back natively and swapped, the clip reads back unchanged.
void CheckWriteBack(AudioClip& clip)
{
    std::vector<std::uint8_t> native;
    WriteObjectToBuffer(clip, native);
    FuzzObjectOf<AudioClip> again;
    ReadFuzzedObjectFast(native, 0, false, *again);
    CheckSameStoredFields(clip, *again);

    std::vector<std::uint8_t> swapped;
    std::string error;
    FUZZ_CHECK(SwapStoredByteOrder(StoredTree(3), native, swapped, error));
    FuzzObjectOf<AudioClip> fromSwapped;
    ReadFuzzedObjectFast(swapped, 0, true, *fromSwapped);
    CheckSameStoredFields(clip, *fromSwapped);
    FuzzObjectOf<AudioClip> safeSwapped;
    ReadFuzzedObject(swapped, StoredTree(3), 0, true, true, *safeSwapped);
    CheckSameStoredFields(clip, *safeSwapped);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterOldAudioClipLayout();
    RegisterAllClasses();
    InitializeAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int version = AudioClipFuzzVersion(data[0]);
    const bool bigEndian = (data[0] & kAudioClipFuzzBigEndian) != 0;
    // A copy of exactly the clip's bytes, so reads past them are caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);

    FuzzObjectOf<AudioClip> safe;
    ReadFuzzedObject(bytes, StoredTree(version), 0, bigEndian, true, *safe);
    const std::vector<std::uint8_t>& audio = safe->GetAudioData();
    if (version < 3 && safe->GetType() == kAudioSoundTypeWav && !audio.empty())
    {
        FUZZ_CHECK(audio.size() >= 44);
        FUZZ_CHECK(std::memcmp(audio.data(), "RIFF", 4) == 0);
        FUZZ_CHECK(LittleU32(audio.data() + 40) == audio.size() - 44);
        FUZZ_CHECK(LittleU32(audio.data() + 4) == audio.size() - 8);
    }
    CheckWriteBack(*safe);

    if (version == 3)
    {
        FuzzObjectOf<AudioClip> fast;
        ReadFuzzedObjectFast(bytes, 0, bigEndian, *fast);
        CheckWriteBack(*fast);
    }
    return 0;
}
