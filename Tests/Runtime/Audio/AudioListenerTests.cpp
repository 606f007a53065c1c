/*
 * Moves, turns and disables listeners, runs frames, and reads back what the kit then holds for
 * listener 0. The manager's updates carry a transform's state to the kit, so each check follows a
 * Frame(). KitListener does the reading and ExpectVector the comparing.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Audio/AudioSceneFixture.h"

#include <numbers>

namespace
{

class AudioListenerTest : public AudioSceneTest
{
protected:
    Vector3f KitListener(Vector3f* velocity = nullptr, Vector3f* forward = nullptr, Vector3f* up = nullptr)
    {
        Vector3f position;
        EXPECT_EQ(Kit().Get3DListenerAttributes(0, &position, velocity, forward, up), kAudioOK);
        return position;
    }
};

void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(AudioListenerTest, MovingOneUnitInAFrameOfTwoHundredthsIsFiftyUnitsPerSecond)
{
    GameObject* ear = MakeObject("ear", {3, 0, 0});
    AddListener(ear);
    Frame();
    Vector3f velocity;
    ExpectVector(KitListener(&velocity), {3, 0, 0});
    // The first frame has no earlier position to measure from, so appearing at x = 3 counts as
    // rest. The next step, 1 unit in 0.02 s, gives 50.
    ExpectVector(velocity, Vector3f::zero);
    TransformOf(ear).SetPosition({4, 0, 0});
    Frame();
    ExpectVector(KitListener(&velocity), {4, 0, 0});
    ExpectVector(velocity, {50, 0, 0});
}

TEST_F(AudioListenerTest, OrientationIsTheRotatedUnitAxesWhateverTheScale)
{
    GameObject* ear = MakeObject("ear", Vector3f::zero);
    AddListener(ear);
    // A quarter turn about y takes forward from +z to +x and leaves up alone. The uneven scale
    // would change the lengths if it reached the axes.
    TransformOf(ear).SetRotation(AxisAngleToQuaternion({0, 1, 0}, std::numbers::pi_v<float> / 2));
    TransformOf(ear).SetLocalScale({3, 0.5f, 2});
    Frame();
    Vector3f forward, up;
    KitListener(nullptr, &forward, &up);
    ExpectVector(forward, {1, 0, 0});
    ExpectVector(up, {0, 1, 0});
}

TEST_F(AudioListenerTest, TheListenerEnabledLastIsHeard)
{
    AddListener(MakeObject("first", {1, 0, 0}));
    AudioListener* second = AddListener(MakeObject("second", {2, 0, 0}));
    Frame();
    ExpectVector(KitListener(), {2, 0, 0});
    // Disabling the current listener hands hearing back to the one enabled before it.
    second->SetEnabled(false);
    Frame();
    ExpectVector(KitListener(), {1, 0, 0});
}

TEST_F(AudioListenerTest, FixedStepModeWritesOnlyInFixedSteps)
{
    GameObject* ear = MakeObject("ear", Vector3f::zero);
    AudioListener* listener = AddListener(ear);
    listener->m_VelocityUpdateMode = AudioManager::kVelocityUpdateFixed;
    TransformOf(ear).SetPosition({5, 0, 0});
    // No fixed step runs here, so the kit keeps the origin although the transform is already at x
    // = 5.
    Frame(0);
    ExpectVector(KitListener(), Vector3f::zero);
    Frame(1);
    ExpectVector(KitListener(), {5, 0, 0});
}

} // namespace
