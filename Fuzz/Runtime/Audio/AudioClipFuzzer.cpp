// Reads mutated serialized clips of versions 1 to 3 in either byte order through the
// converting reader (by the tree the version stored) and, for the current version,
// through the fast reader of that byte order. Whatever was read is written back, in both
// byte orders, and must read back the same. Old clips become WAV data whose header
// describes exactly the samples behind it, or stay empty. Nothing may crash, leak or
// allocate beyond what the bytes can hold.

#include "Fuzz/Runtime/Audio/AudioClipFuzzTarget.h"
#include "Tests/Runtime/Audio/OldAudioClipLayout.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
template <class T>
struct ObjectHandle
{
    T* object;
    ObjectHandle()
        : object(static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered)))
    {
    }
    ~ObjectHandle() { DeleteObjectWithAllocator(object); }
    ObjectHandle(const ObjectHandle&) = delete;
    ObjectHandle& operator=(const ObjectHandle&) = delete;
};

// The trees versions 1, 2 and 3 stored, built once.
const TypeTree& StoredTree(int version)
{
    static const std::vector<TypeTree> trees = [] {
        std::vector<TypeTree> built(4);
        for (int old : {1, 2})
        {
            ObjectHandle<OldAudioClipLayout> layout;
            layout.object->version = old;
            BuildTypeTree(*layout.object, built[old], 0);
            built[old].typeName = "AudioClip";
        }
        ObjectHandle<AudioClip> clip;
        BuildTypeTree(*clip.object, built[3], 0);
        return built;
    }();
    return trees[version];
}

void ReadSafe(std::vector<std::uint8_t> bytes, const TypeTree& tree, bool bigEndian, AudioClip& clip)
{
    VectorCache cache(bytes);
    SafeBinaryRead reader;
    reader.Init(cache, tree, 0, static_cast<std::int64_t>(bytes.size()),
                bigEndian ? static_cast<std::uint32_t>(kSwapEndianess) : 0u);
    clip.VirtualTransfer(reader);
    reader.GetCachedReader().End();
}

template <class Reader>
void ReadFast(std::vector<std::uint8_t> bytes, AudioClip& clip)
{
    VectorCache cache(bytes);
    Reader reader(0);
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(bytes.size()));
    clip.VirtualTransfer(reader);
    reader.GetCachedReader().End();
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
    ObjectHandle<AudioClip> again;
    ReadFast<FastBinaryRead>(native, *again.object);
    CheckSameStoredFields(clip, *again.object);

    std::vector<std::uint8_t> swapped;
    std::string error;
    FUZZ_CHECK(SwapStoredByteOrder(StoredTree(3), native, swapped, error));
    ObjectHandle<AudioClip> fromSwapped;
    ReadFast<FastBinaryReadSwapped>(swapped, *fromSwapped.object);
    CheckSameStoredFields(clip, *fromSwapped.object);
    ObjectHandle<AudioClip> safeSwapped;
    ReadSafe(swapped, StoredTree(3), true, *safeSwapped.object);
    CheckSameStoredFields(clip, *safeSwapped.object);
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

    ObjectHandle<AudioClip> safe;
    ReadSafe(bytes, StoredTree(version), bigEndian, *safe.object);
    const std::vector<std::uint8_t>& audio = safe.object->GetAudioData();
    if (version < 3 && safe.object->GetType() == kAudioSoundTypeWav && !audio.empty())
    {
        FUZZ_CHECK(audio.size() >= 44);
        FUZZ_CHECK(std::memcmp(audio.data(), "RIFF", 4) == 0);
        FUZZ_CHECK(LittleU32(audio.data() + 40) == audio.size() - 44);
        FUZZ_CHECK(LittleU32(audio.data() + 4) == audio.size() - 8);
    }
    CheckWriteBack(*safe.object);

    if (version == 3)
    {
        ObjectHandle<AudioClip> fast;
        if (bigEndian)
            ReadFast<FastBinaryReadSwapped>(bytes, *fast.object);
        else
            ReadFast<FastBinaryRead>(bytes, *fast.object);
        CheckWriteBack(*fast.object);
    }
    return 0;
}
