// Writes the seed files of the serialized clip fuzzer: clips of the current version
// holding a short WAV and a short Ogg Vorbis sound, and old clips of versions 1 and 2
// (16-bit stereo, 8-bit mono, Ogg), each in both byte orders behind the fuzzer's flags.
// Usage: AudioClipFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Audio/AudioClipFuzzTarget.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Audio/OldAudioClipLayout.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/StoredByteLayout.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The tree describes the layout of the bytes, which the byte order swap needs. The version ends up
// in the seed's flag byte.
struct Seed
{
    std::string name;
    int version;
    TypeTree tree;
    std::vector<std::uint8_t> bytes;
};

// Puts the flag byte in front of the clip's bytes, the layout the fuzzer splits again. Returns
// false if the file could not be written.
bool WriteSeed(const std::string& path, std::uint8_t flags, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> seed{flags};
    seed.insert(seed.end(), data.begin(), data.end());
    return WriteBytesToFile(seed, path);
}

// The objects are unregistered and belong to the caller, which must free them with
// DeleteObjectWithAllocator.
template <class T>
T* Create()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
}

Seed CurrentSeed(const char* name, std::vector<std::uint8_t> data, int type, bool is3D)
{
    AudioClip* clip = Create<AudioClip>();
    clip->SetName(name);
    clip->SetSerializedFields(kAudioFormatPCM16, type, is3D, std::move(data), false);
    Seed seed{name, 3, {}, {}};
    // Tree and bytes both come from the live clip, so they describe the same fields. Both must be
    // taken before it is deleted.
    BuildTypeTree(*clip, seed.tree, 0);
    WriteObjectToBuffer(*clip, seed.bytes);
    DeleteObjectWithAllocator(clip);
    return seed;
}

Seed OldSeed(const char* name, int version, int index, std::vector<std::uint8_t> data)
{
    OldAudioClipLayout* layout = Create<OldAudioClipLayout>();
    layout->SetName(name);
    layout->version = version;
    layout->formatIndex = index;
    // The size has to be read before the next line moves the data away.
    layout->size = static_cast<std::uint32_t>(data.size());
    layout->data = std::move(data);
    Seed seed{name, version, {}, {}};
    BuildTypeTree(*layout, seed.tree, 0);
    WriteObjectToBuffer(*layout, seed.bytes);
    DeleteObjectWithAllocator(layout);
    return seed;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: AudioClipFuzzSeeds <corpus folder>\n");
        return 2;
    }
    RegisterOldAudioClipLayout();
    RegisterAllClasses();
    TestTone tone;
    tone.frequency = 8000;
    tone.seconds = 0.005f;
    TestTone oggTone = tone;
    oggTone.seconds = 0.02f;
    const std::vector<std::uint8_t> ogg = WriteTestToneOgg({oggTone});
    // The mono8 seed below copies the first 40 bytes of this sound, so the tone must not be made
    // shorter than that.
    const std::vector<std::uint8_t> pcm = WriteTestToneRaw(tone);

    const Seed seeds[] = {
        CurrentSeed("wav", WriteTestToneWav(tone), kAudioSoundTypeWav, true),
        CurrentSeed("ogg", ogg, kAudioSoundTypeOggVorbis, false),
        OldSeed("v1-stereo16", 1, 4, pcm),
        OldSeed("v2-mono8", 2, 1, std::vector<std::uint8_t>(pcm.begin(), pcm.begin() + 40)),
        OldSeed("v2-ogg", 2, 5, ogg),
    };
    for (const Seed& seed : seeds)
    {
        for (bool bigEndian : {false, true})
        {
            std::vector<std::uint8_t> bytes = seed.bytes;
            std::string error;
            // For the first order the swap is skipped and the copy is written as it is. For the
            // second the swap replaces the copy, and a failure ends the program with the seed's
            // name and the error.
            if (bigEndian && !SwapStoredByteOrder(seed.tree, seed.bytes, bytes, error))
            {
                std::fprintf(stderr, "%s: %s\n", seed.name.c_str(), error.c_str());
                return 1;
            }
            // The version fills the low two bits and the byte order the next one: a current clip
            // gives 3, and a big-endian clip of version 2 gives 2 | 4 = 6.
            const std::uint8_t flags =
                static_cast<std::uint8_t>(seed.version | (bigEndian ? kAudioClipFuzzBigEndian : 0));
            // Both orders of a seed share its name and differ in the suffix, as in v2-ogg-little
            // and v2-ogg-big, so neither overwrites the other.
            const std::string path = std::string(argv[1]) + "/" + seed.name + (bigEndian ? "-big" : "-little");
            if (!WriteSeed(path, flags, bytes))
            {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
