#include "Runtime/Misc/PlayerLoop/PlayerLoop.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/Player/PlayerMessageLoop.h"
#include "PlatformDependent/WinPlayer/Shell/PlayerShellState.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/TextMeshCache.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Misc/Behaviours/BehaviourManager.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(PlayerLoopTest, AFrameRunsTheReleasesThatOtherThreadsQueued)
{
    static int released = 0;
    std::thread finalizer([] { QueueReleaseOnMainThread([](void* count) { ++*static_cast<int*>(count); }, &released); });
    finalizer.join();
    ASSERT_EQ(GetQueuedMainThreadReleaseCount(), 1u);
    EXPECT_EQ(released, 0);

    PlayerLoop();

    EXPECT_EQ(released, 1);
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0u);
}

TEST(PlayerLoopTest, EachFrameTakesTheGuiEventsQueuedSinceTheLast)
{
    GUIManager::Create();
    GUIManager& gui = *GetGUIManager();
    InputEvent key;
    key.type = InputEvent::kKeyDown;
    key.keyCode = 97;
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int i = 0; i <= frame; ++i)
            gui.PostEvent(key);
        ASSERT_EQ(gui.GetQueuedEvents().size(), static_cast<std::size_t>(frame + 1));

        PlayerLoop();

        EXPECT_TRUE(gui.GetQueuedEvents().empty());
        // The event posted last is still the GUI's current one.
        EXPECT_EQ(gui.GetCurrentEvent().type, InputEvent::kKeyDown);
        EXPECT_EQ(gui.GetCurrentEvent().keyCode, 97);
    }
    GUIManager::Destroy();
}

// What happened in the frame, in order: the behaviour's ticks and the delayed calls' tags.
std::vector<std::string>& Steps()
{
    static std::vector<std::string> steps;
    return steps;
}

// A behaviour in the fixed, the update and the late behaviour managers that records its
// ticks.
class FrameRecorder : public Behaviour
{
    DECLARE_OBJECT_CLASS(FrameRecorder, Behaviour, 9503)

public:
    FrameRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
    ~FrameRecorder() override
    {
        if (IsAddedToManager())
            RemoveFromManager();
    }

    void FixedUpdate() override { Steps().push_back("FixedUpdate"); }
    void Update() override { Steps().push_back("Update"); }
    void LateUpdate() override { Steps().push_back("LateUpdate"); }
    void AddToManager() override
    {
        GetFixedBehaviourManager()->QueueAdd(GetInstanceID());
        GetBehaviourManager()->QueueAdd(GetInstanceID());
        GetLateBehaviourManager()->QueueAdd(GetInstanceID());
    }
    void RemoveFromManager() override
    {
        GetFixedBehaviourManager()->QueueRemove(GetInstanceID());
        GetBehaviourManager()->QueueRemove(GetInstanceID());
        GetLateBehaviourManager()->QueueRemove(GetInstanceID());
    }
};

IMPLEMENT_OBJECT_CLASS(FrameRecorder)

const bool gFrameRecorderHooked = [] {
    RegisterClassCallbacks(FrameRecorder::kClassID, &FrameRecorder::RegisterClass, nullptr, nullptr);
    return true;
}();

// The null device with a valid state of the test's choosing.
bool gDeviceValid = true;

class GatedNullDevice : public NullGfxDevice
{
public:
    bool IsValidState() const override { return gDeviceValid; }
};

GfxDevice* CreateGatedNullDevice()
{
    NullGfxDevice::FillCaps();
    return new GatedNullDevice();
}

double gClock = 0.0;

double TestClock()
{
    return gClock;
}

// A delayed call's user data: its tag, and what it schedules when it runs.
struct DelayedStep
{
    std::string tag;
    DelayedStep* next = nullptr;
    int nextMode = 0;
};

void RunDelayedStep(Object* owner, void* userData)
{
    DelayedStep& step = *static_cast<DelayedStep*>(userData);
    Steps().push_back(step.tag);
    if (step.next != nullptr)
        GetDelayedCallManager()->Schedule(&RunDelayedStep, owner->GetInstanceID(), 0.0f, step.next, 0.0f, nullptr,
                                          step.nextMode);
}

// The frame's managers with a recording behaviour, a data folder with one level file for
// level requests, and the null device; the clock moves 50 ms a frame, the fixed step is
// 20 ms.
class PlayerLoopGatesTest : public ::testing::Test
{
protected:
    static constexpr double kFrameStep = 0.05;

    void SetUp() override
    {
        (void)gFrameRecorderHooked;
        StartObjectModelForTests();
        Steps().clear();
        gClock = 100.0;
        gDeviceValid = true;

        m_Time = static_cast<TimeManager*>(AddManager(ManagerContext::kTimeManager));
        m_Time->SetRealtimeClock(&TestClock);
        m_Time->SetFixedDeltaTime(0.02f);
        m_Time->RestartLevelTime();
        AddManager(ManagerContext::kDelayedCallManager);
        AddManager(ManagerContext::kFixedBehaviourManager);
        AddManager(ManagerContext::kBehaviourManager);
        AddManager(ManagerContext::kLateBehaviourManager);
        m_Input = static_cast<InputManager*>(AddManager(ManagerContext::kInputManager));
        m_Input->Reset();

        std::string pattern = (std::filesystem::temp_directory_path() / "player-loop-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        std::ofstream(m_Folder + "/level0") << "not a serialized file";
        m_PreviousBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder);
        BuildSettings* settings = static_cast<BuildSettings*>(AddManager(ManagerContext::kBuildSettings));
        settings->levels = {"Assets/First.scene", "Assets/Second.scene"};
        settings->AwakeAfterLoad(AwakeMode::None);

        RegisterGfxDeviceCreator(kGfxDeviceKindNull, CreateGatedNullDevice);
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));

        m_GameObject = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_GameObject->SetName("recorder");
        m_GameObject->AddComponentInternal(static_cast<Component*>(
            CreateObjectOfClass(FrameRecorder::kClassID, 0, nullptr, ObjectCreationMode::Registered)));

        // The restart frame and the resume-step frame; from here frames follow the clock.
        RunFrame();
        RunFrame();
        Steps().clear();
    }

    void TearDown() override
    {
        SetWorldPlaying(true);
        DestroySingleObject(m_GameObject);
        DestroyGfxDevice();
        RegisterNullGfxDeviceCreator();
        for (auto slot = m_Slots.rbegin(); slot != m_Slots.rend(); ++slot)
            DestroySingleObject(GetManagerFromContext(*slot));
        GetLevelLoadRequest().Reset();
        SetBaseFolder(m_PreviousBaseFolder);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    Object* AddManager(int slot)
    {
        Object* manager = CreateObjectOfClass(GetManagerContext().m_ManagerClassIDs[slot], 0, nullptr,
                                              ObjectCreationMode::Registered);
        EXPECT_NE(manager, nullptr) << slot;
        SetManagerInContext(slot, manager);
        m_Slots.push_back(slot);
        return manager;
    }

    std::vector<std::string> RunFrame()
    {
        Steps().clear();
        gClock += kFrameStep;
        PlayerLoop();
        return Steps();
    }

    void Schedule(DelayedStep& step, int mode)
    {
        GetDelayedCallManager()->Schedule(&RunDelayedStep, m_GameObject->GetInstanceID(), 0.0f, &step, 0.0f, nullptr,
                                          mode);
    }

    // The frame's steps with each run of fixed steps after the first shown once.
    static std::vector<std::string> WithoutRepeatedFixedSteps(const std::vector<std::string>& steps)
    {
        std::vector<std::string> kept;
        for (const std::string& step : steps)
        {
            if (step == "FixedUpdate" && !kept.empty() && kept.back() == "FixedUpdate")
                continue;
            kept.push_back(step);
        }
        return kept;
    }

    TimeManager* m_Time = nullptr;
    InputManager* m_Input = nullptr;
    GameObject* m_GameObject = nullptr;
    std::vector<int> m_Slots;
    std::string m_Folder;
    std::string m_PreviousBaseFolder;
};

typedef std::vector<std::string> StepList;

// Calls due at once run in the first pass that may run them: the frame start before the
// fixed steps, after the first fixed step, after "Update", and at the end of the frame. A
// call scheduled in the pass after "Update" with the same mode waits for the pass after
// "LateUpdate".
TEST_F(PlayerLoopGatesTest, DelayedCallPassesSitBetweenTheBehaviourTicks)
{
    DelayedStep start{"frame start"};
    DelayedStep fixed{"fixed step"};
    DelayedStep afterLate{"after LateUpdate"};
    DelayedStep afterUpdate{"after Update", &afterLate, DelayedCallManager::kRunDynamicFrameRate};
    DelayedStep end{"end of frame"};
    Schedule(end, DelayedCallManager::kEndOfFrame);
    Schedule(afterUpdate, DelayedCallManager::kRunDynamicFrameRate);
    Schedule(fixed, DelayedCallManager::kRunFixedFrameRate);
    Schedule(start, DelayedCallManager::kRunStartupFrame);

    const StepList steps = RunFrame();
    EXPECT_EQ(WithoutRepeatedFixedSteps(steps),
              (StepList{"frame start", "FixedUpdate", "fixed step", "FixedUpdate", "Update", "after Update",
                        "LateUpdate", "after LateUpdate", "end of frame"}))
        << ::testing::PrintToString(steps);
    EXPECT_EQ(GetDelayedCallManager()->GetCallCount(), 0u);
}

// While the world does not play, a frame runs no level change, no input axes and no
// fixed-step work, yet its fixed-step clock advances and behaviours update; once it plays
// again, all of them run.
TEST_F(PlayerLoopGatesTest, StepsForAPlayingWorldWaitWhileItDoesNot)
{
    DelayedStep fixed{"fixed step"};
    DelayedStep afterUpdate{"after Update"};
    Schedule(fixed, DelayedCallManager::kRunFixedFrameRate);
    Schedule(afterUpdate, DelayedCallManager::kRunDynamicFrameRate);
    GetLevelLoadRequest().RequestByIndex(1, true);
    ASSERT_TRUE(GetLevelLoadRequest().IsPending());
    m_Input->SetKeyState(KeyNameToCode("right"), true);

    SetWorldPlaying(false);
    const double fixedTimeBefore = m_Time->GetFixedTime();
    EXPECT_EQ(RunFrame(), (StepList{"Update", "after Update", "LateUpdate"}));
    EXPECT_GT(m_Time->GetFixedTime(), fixedTimeBefore);
    EXPECT_TRUE(GetLevelLoadRequest().IsPending());
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);

    SetWorldPlaying(true);
    EXPECT_EQ(WithoutRepeatedFixedSteps(RunFrame()),
              (StepList{"FixedUpdate", "fixed step", "FixedUpdate", "Update", "LateUpdate"}));
    EXPECT_FALSE(GetLevelLoadRequest().IsPending());
    EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);
}

// Without a device in a valid state the frame renders nothing and runs no end-of-frame
// calls; they run in the first frame whose device is valid again.
TEST_F(PlayerLoopGatesTest, EndOfFrameCallsWaitForAValidDevice)
{
    DelayedStep end{"end of frame"};
    Schedule(end, DelayedCallManager::kEndOfFrame);
    gDeviceValid = false;
    EXPECT_EQ(WithoutRepeatedFixedSteps(RunFrame()), (StepList{"FixedUpdate", "Update", "LateUpdate"}));
    gDeviceValid = true;
    EXPECT_EQ(WithoutRepeatedFixedSteps(RunFrame()), (StepList{"FixedUpdate", "Update", "LateUpdate", "end of frame"}));
}
// Seconds a frame step asked to sleep; each sleep moves the test clock on instead.
double gSlept = 0.0;
int gSleeps = 0;

void CountedSleep(double seconds)
{
    gSlept += seconds;
    ++gSleeps;
    gClock += seconds;
}

// A lost Direct3D 9 device cannot draw until its begin-frame step resets it: each frame
// step first sleeps 100 ms, so a second of it runs ten frames instead of spinning. The
// frames themselves still run; a valid device, or a device of another kind that is not
// valid, never sleeps.
TEST_F(PlayerLoopGatesTest, ALostDirect3D9DeviceRunsTenFramesASecond)
{
    ASSERT_FALSE(GetPlayerShellState().isQuitRequested);
    SetPlayerFrameSleep(&CountedSleep);
    gSlept = 0.0;
    gSleeps = 0;
    GetGfxDevice().rendererType = kGfxRendererD3D9;
    gDeviceValid = false;
    int frames = 0;
    // Bounded: a step that never sleeps would spin through the lost second forever.
    for (int step = 0; step < 100 && gSlept < 0.9999; ++step)
    {
        Steps().clear();
        PlayerFrameStep();
        frames += static_cast<int>(std::count(Steps().begin(), Steps().end(), "Update"));
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(gSleeps, 10);
    EXPECT_NEAR(gSlept, 1.0, 1e-9);

    gDeviceValid = true;
    PlayerFrameStep();
    GetGfxDevice().rendererType = kGfxRendererNull;
    gDeviceValid = false;
    PlayerFrameStep();
    EXPECT_EQ(gSleeps, 10);

    gDeviceValid = true;
    SetPlayerFrameSleep(nullptr);
}

TEST_F(PlayerLoopGatesTest, EachFrameEvictsTheGuiTextsUnusedForMoreThanFiveFrames)
{
    TextMeshCache& cache = GetTextMeshCache();
    const std::uint16_t text[] = {'o', 'k'};
    cache.Get(UTF16String(text, 2), nullptr, 0, 0.0f, 16.0f)->Draw();
    for (int frame = 1; frame <= 5; ++frame)
    {
        RunFrame();
        ASSERT_EQ(cache.GetEntryCount(), 1) << "frame " << frame;
    }
    RunFrame();
    EXPECT_EQ(cache.GetEntryCount(), 0);
}

// Animations step once per fixed step when they animate physics and once per frame after
// "Update" otherwise, and not at all while the world does not play.
TEST_F(PlayerLoopGatesTest, AnimationsStepInFixedStepsOrOncePerFrameWhilePlaying)
{
    AddManager(ManagerContext::kAnimationManager);
    auto create = [](int classID) {
        return CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    };
    auto* clip = static_cast<AnimationClip*>(create(AnimationClip::kClassID));
    clip->SetName("Spin");
    clip->SetWrapMode(kWrapModeLoop);
    AnimationCurve x;
    x.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
    x.AddKey(Keyframe(100.0f, 100.0f, 1.0f, 1.0f));
    clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalPosition.x", &x);
    m_GameObject->AddComponentInternal(static_cast<Component*>(create(Transform::kClassID)));
    auto* animation = static_cast<Animation*>(create(Animation::kClassID));
    animation->SetPlayAutomatically(false);
    animation->SetClips({PPtr<AnimationClip>(clip)});
    m_GameObject->AddComponentInternal(animation);
    m_GameObject->Activate(0);
    animation->Play("Spin", Animation::kStopSameLayer);
    AnimationState& state = *animation->GetState("Spin");

    struct Case
    {
        const char* name;
        bool physics;
        bool playing;
        double expectedStep;
    };
    // A frame of 50 ms holds two or three fixed steps of 20 ms; each moves the state by one.
    const Case cases[] = {{"per frame", false, true, kFrameStep},
                          {"paused", false, false, 0.0},
                          {"per fixed step", true, true, -1.0},
                          {"fixed steps paused", true, false, 0.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        animation->SetAnimatePhysics(c.physics);
        SetWorldPlaying(c.playing);
        RunFrame();
        const double before = state.GetTime();
        const double fixedBefore = m_Time->GetFixedTime();
        RunFrame();
        const double expected = c.expectedStep >= 0.0 ? c.expectedStep : m_Time->GetFixedTime() - fixedBefore;
        EXPECT_NEAR(state.GetTime() - before, expected, 1e-6);
    }
    SetWorldPlaying(true);
    DestroySingleObject(animation);
    DestroySingleObject(clip);
}

// Particle systems step once a frame with the frame's delta time, after "LateUpdate".
TEST_F(PlayerLoopGatesTest, ParticleSystemsStepOnceAFrame)
{
    auto* transform = static_cast<Component*>(CreateObjectOfClass(Transform::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_GameObject->AddComponentInternal(transform);
    auto* emitter = static_cast<EllipsoidParticleEmitter*>(
        CreateObjectOfClass(EllipsoidParticleEmitter::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // 3.3 a frame: no frame ends near a whole particle, where rounding could tip the count.
    emitter->m_MinEmission = emitter->m_MaxEmission = 66.0f;
    m_GameObject->AddComponentInternal(emitter);
    m_GameObject->Activate(0);
    float carried = 0.0f;
    int expected = 0;
    for (int frame = 0; frame < 4; ++frame)
    {
        RunFrame();
        const float v = 66.0f * m_Time->GetDeltaTime() + carried;
        expected += static_cast<int>(v);
        carried = v - static_cast<float>(static_cast<int>(v));
        EXPECT_EQ(emitter->GetParticleCount(), expected) << "frame " << frame;
    }
    EXPECT_GE(expected, 12);
    DestroySingleObject(emitter);
    DestroySingleObject(transform);
}
} // namespace
