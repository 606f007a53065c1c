// The type tree each audio class builds, compared node by node with the form its data has
// on disk: names, types, order, versions, flags and alignment.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

namespace
{
using SerializedFormTest = AudioSceneTest;

// Each table writes a tree as text: the root type with its version, then children indented two
// spaces in stored order, with flags and alignment after the name. A name holding a space is
// quoted, as "Doppler Factor" is.
TEST_F(SerializedFormTest, EachClassBuildsItsStoredForm)
{
    // A field added, renamed or moved in one of these classes has to change its table too, since
    // the row order is part of the form.
    const SerializedFormCase cases[] = {
        {AudioManager::kClassID, R"(
AudioManager Base
  float m_Volume flags=2048
  float m_SpeedOfSound
  float "Doppler Factor"
)"},
        {AudioClip::kClassID, R"(
AudioClip Base version=3
  string m_Name flags=1 align
  SInt32 m_Format flags=16
  SInt32 m_Type flags=16
  bool m_3D flags=16 align
  vector m_AudioData align
    UInt8 data
  bool m_DecompressOnLoad flags=16
)"},
        {AudioSource::kClassID, R"(
AudioSource Base
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1 align
  PPtr<AudioClip> m_audioClip flags=2
  bool m_PlayOnAwake flags=2048 align
  float m_Volume
  float m_Pitch
  float m_MinVolume
  float m_MaxVolume
  float m_RolloffFactor
  bool Loop
)"},
        {AudioListener::kClassID, R"(
AudioListener Base
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1 align
)"},
    };
    // EXPECT lets the loop go on after a mismatch, and the class name tells which table failed.
    for (const SerializedFormCase& form : cases)
        EXPECT_TRUE(NewObjectMatchesTable(form.classID, form.table)) << ClassIDToString(form.classID);
}
} // namespace
