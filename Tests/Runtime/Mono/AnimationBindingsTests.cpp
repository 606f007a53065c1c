// The animation component and its states driven from scripts: settings, state twins and
// their fields, play, queue, sample and stop, and calls on states that are gone.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <set>

class AnimationScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/ClipScripts.dll"});
    }

    std::string CallPlayback(const char* method)
    {
        MonoObject* result = CallStaticExpectingSuccess(ScriptsImage(), "ClipScripts", "Playback", method, {});
        return ToStdString(reinterpret_cast<MonoString*>(result));
    }

    // The component the last call made.
    Animation* LastComponent()
    {
        MonoClass* scripts = mono_class_from_name(ScriptsImage(), "ClipScripts", "Playback");
        MonoClassField* field = mono_class_get_field_from_name(scripts, "Component");
        MonoObject* managed = nullptr;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), scripts), field, &managed);
        return ScriptWrapperToNativeOrNull<Animation>(managed);
    }
};

TEST_F(AnimationScriptsTest, ComponentSettingsAndClips)
{
    // Setting the component's wrap mode sets its states' too; a layer synchronised twice
    // is kept once.
    EXPECT_EQ(CallPlayback("Settings"), "True 2 / True False True True Loop Loop / 1 True");
    Animation* animation = LastComponent();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetSyncedLayers(), std::set<int>{3});
}

TEST_F(AnimationScriptsTest, StateTwinsAndFields)
{
    const std::string outOfBounds = "QuarnEngine.QuarnException|Animation State out of bounds!";
    // Run lasts 2 s: a normalised speed of 1 is a speed of 2; a quarter of it is 0.5 s.
    EXPECT_EQ(CallPlayback("States"), "2 True True True " + outOfBounds + " " + outOfBounds +
                                          " / 2 1 2 / 0.5 0.25 0.75 2 Additive PingPong True Sprint True / "
                                          "True False -1");
    Animation* animation = LastComponent();
    ASSERT_NE(animation, nullptr);
    // The layer change asks the component to sort its states again.
    AnimationState* sprint = animation->GetState("Sprint");
    ASSERT_NE(sprint, nullptr);
    EXPECT_NE(sprint->GetOwnerDirtyMask() & AnimationState::kRequestResort, 0u);
}

TEST_F(AnimationScriptsTest, OnlyTheSpeedSetterResetsTheEventCursorOnASignChange)
{
    CallPlayback("Settings");
    Animation* animation = LastComponent();
    ASSERT_NE(animation, nullptr);
    AnimationClip* clip = animation->GetState("Walk")->GetClip();
    ASSERT_NE(clip, nullptr);
    animation->AddClip(*clip, "Run", Animation::kNoFirstFrame, Animation::kNoLastFrame, false);
    for (const char* name : {"Walk", "Run"})
        animation->GetState(name)->SetNextEventIndex(2);
    CallStaticExpectingSuccess(ScriptsImage(), "ClipScripts", "Playback", "TurnBackwards", {});
    EXPECT_EQ(animation->GetState("Walk")->GetNextEventIndex(), -1);
    EXPECT_EQ(animation->GetState("Run")->GetNextEventIndex(), 2);
    EXPECT_EQ(animation->GetState("Run")->GetSpeed(), -animation->GetState("Run")->GetLength());
}

TEST_F(AnimationScriptsTest, PlayQueueSampleAndStop)
{
    LogRecorder log;
    // Play answers true even for a missing state (it only logs). Walk's move of 1 over 1 s
    // with flat keys is at 0.5 halfway. Stopping Walk leaves the queued clone of Run waiting.
    EXPECT_EQ(CallPlayback("Play"), "True False / True True True False / True True Run - Queued Clone 3 / 0.5 / "
                                    "False 3 / True True / 0 / 0 False");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("The animation state Missing could not be played"), std::string::npos);
}

TEST_F(AnimationScriptsTest, DeadStatesAndMissingArgumentsRaise)
{
    EXPECT_EQ(CallPlayback("DeadStatesAndMissingArguments"),
              "System.NullReferenceException| System.NullReferenceException| System.NullReferenceException| / "
              "System.NullReferenceException| System.NullReferenceException| System.NullReferenceException| 1");
}

TEST(AnimationStateTwinCell, LeadsBackToItsState)
{
    AnimationState state;
    EXPECT_EQ(AnimationState::FromScriptHandleCell(state.GetScriptHandleCell()), &state);
    EXPECT_EQ(AnimationState::FromScriptHandleCell(nullptr), nullptr);
}
