// Clips stored by older versions (1 and 2): an old format index, the frequency, "m_Size"
// and the samples as untyped data, read through the converting reader in either byte order.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tests/Runtime/Audio/OldAudioClipLayout.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/TestSounds/TestSoundWriter.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{

// Each test row is written to a real file in the old layout and read back as a present clip.
// WriteAndRead fills an OldAudioClipLayout object, stores its bytes under AudioClip's class and
// type name, and lets the reader convert by the stored type tree. The test then compares the
// resulting sound data, type, channels and 3D flag with the row. Rows that cannot be converted
// must yield an empty clip and a logged error. The files live in a folder of their own that
// TearDown removes.
const bool gOldLayoutRegistered = [] {
    // Runs during static initialization, before any test starts, because WriteAndRead creates the
    // layout object by its class number.
    RegisterOldAudioClipLayout();
    return true;
}();

struct OldCase
{
    const char* name;
    int version;
    std::int32_t index;
    std::vector<std::uint8_t> data;
    // Stored apart from the data, so that a row can claim more bytes than it holds.
    std::uint32_t size;
    bool bigEndian;
    // Expected: WAV data after the header (empty: the clip stays empty), type, channels, 3D.
    std::vector<std::uint8_t> samples;
    int type;
    int channels;
    bool is3D;
    // Has a default because most rows use the same rate; only the rows about a bad frequency set
    // it.
    std::int32_t frequency = 22050;
};

class AudioClipOldDataTest : public AudioSceneTest
{
protected:
    // Returns null if the object could not be read, so callers check the pointer before use.
    AudioClip* WriteAndRead(const OldCase& c)
    {
        (void)gOldLayoutRegistered;
        auto* layout = static_cast<OldAudioClipLayout*>(
            CreateObjectOfClass(OldAudioClipLayout::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        layout->version = c.version;
        layout->formatIndex = c.index;
        layout->data = c.data;
        layout->size = c.size;
        layout->frequency = c.frequency;
        TypeTree tree;
        BuildTypeTree(*layout, tree, kSerializeGameRelease);
        tree.typeName = "AudioClip";
        std::vector<std::uint8_t> bytes;
        WriteObjectToBuffer(*layout, bytes);
        // No longer needed: the tree and the bytes hold everything the file takes from it.
        DestroySingleObject(layout);

        SerializedFileWriterSettings settings;
        settings.bigEndian = c.bigEndian;
        SerializedFileWriter writer(settings);
        writer.AddObjectData(1, AudioClip::kClassID, tree, bytes);
        // The folder has to exist before the file is written. Each row writes to the same path, so
        // only the latest row's file is there.
        std::filesystem::create_directories(m_Folder);
        const std::string path = (m_Folder / "sharedassets0.assets").string();
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer.
        EXPECT_TRUE(writer.WriteToFile(path, error)) << error;
        SerializedFile file;
        EXPECT_TRUE(file.InitializeRead(path, 16384, 2, true, 0));
        Object* object = nullptr;
        file.ReadObject(1, 0, ObjectCreationMode::Registered, object);
        EXPECT_NE(object, nullptr);
        // The clip's number is noted in the fixture's object list; a failed read leaves the
        // pointer null and adds nothing.
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
        return static_cast<AudioClip*>(object);
    }

    void TearDown() override
    {
        // With an error code the removal does not throw, so a file system error cannot keep the
        // base class from cleaning up.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        AudioSceneTest::TearDown();
    }

    // The process number keeps test processes running at the same time out of each other's
    // folders.
    std::filesystem::path m_Folder =
        std::filesystem::temp_directory_path() / ("audio-old-clips-" + std::to_string(getpid()));
};

TEST_F(AudioClipOldDataTest, OldClipsBecomeWaveFilesOrKeepTheirOggData)
{
    TestTone mono;
    mono.seconds = 0.01f;
    const std::vector<std::uint8_t> ogg = WriteTestToneOgg({mono});
    const std::vector<std::uint8_t> pcm = {0x12, 0x34, 0x56, 0x78};
    // Signed 8-bit samples move by 128 to the unsigned form WAV uses: 0x00 becomes 0x80 and 0x7f
    // becomes 0xff. In the big-endian file each 16-bit pair is swapped, while Ogg data keeps its
    // bytes. Mono clips come out 3D and stereo ones not. A frequency of 1 << 30 with two channels
    // of two bytes makes a byte rate of 2^32, one more than the header's 32-bit field can hold.
    const OldCase cases[] = {
        {"16-bit stereo", 1, 4, pcm, 4, false, pcm, kAudioSoundTypeWav, 2, false},
        {"16-bit mono, version 2", 2, 2, pcm, 4, false, pcm, kAudioSoundTypeWav, 1, true},
        {"16-bit mono, big-endian", 2, 2, pcm, 4, true, {0x34, 0x12, 0x78, 0x56}, kAudioSoundTypeWav, 1, true},
        {"8-bit signed mono", 1, 1, {0x00, 0x80, 0x7f}, 3, false, {0x80, 0x00, 0xff}, kAudioSoundTypeWav, 1, true},
        {"ogg with its header", 1, 5, ogg, static_cast<std::uint32_t>(ogg.size()), true, ogg,
         kAudioSoundTypeOggVorbis, 1, true},
        {"ogg index without a header", 1, 5, pcm, 4, false, pcm, kAudioSoundTypeOggVorbis, 2, false},
        {"size beyond the data", 1, 4, pcm, 5, false, {}, 0, 0, true},
        {"byte rate beyond the header", 1, 4, pcm, 4, false, {}, 0, 0, true, 1 << 30},
        {"negative frequency", 2, 2, pcm, 4, false, {}, 0, 0, true, -22050},
        {"unknown index", 1, 9, pcm, 4, false, {}, 0, 0, true},
    };
    for (const OldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = WriteAndRead(c);
        ASSERT_NE(clip, nullptr);
        // An empty sample list marks a row that must fail: no audio data may remain and the last
        // error must be the loading error.
        if (c.samples.empty())
        {
            EXPECT_TRUE(clip->GetAudioData().empty());
            ASSERT_FALSE(Errors().empty());
            EXPECT_EQ(Errors().back(), "Error loading audio data into FMOD");
            continue;
        }
        EXPECT_EQ(clip->GetType(), c.type);
        EXPECT_EQ(clip->GetChannels(), c.channels);
        EXPECT_EQ(clip->Is3D(), c.is3D);
        const std::vector<std::uint8_t>& data = clip->GetAudioData();
        if (c.type == kAudioSoundTypeWav)
        {
            // A plain PCM WAV header takes 44 bytes, so the four sample bytes make 48 in all, and
            // the samples are compared from offset 44.
            ASSERT_EQ(data.size(), 44 + c.samples.size());
            EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 44, data.end()), c.samples);
            EXPECT_EQ(clip->GetFrequency(), 22050);
        }
        else
            EXPECT_EQ(data, c.samples);
    }
}

} // namespace
