// Animation clips and events driven from scripts: building a clip from single components
// and events, the event record's fields and ownership, events the engine lends to an
// event function, and the exceptions of the clip and event bindings.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <cstring>

// Calls static methods of ClipScripts.Clips and compares the text they return. The manager and the
// reload result are statics set once for the suite, so its tests share one script domain.
class AnimationClipScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/ClipScripts.dll"});
    }

    MonoObject* CallClips(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "ClipScripts", "Clips", method, arguments);
    }

    // Only for script methods that return a string, since the cast to MonoString is unchecked.
    std::string CallClipsForString(const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(CallClips(method, arguments)));
    }

    // A managed event standing for the record, as the engine makes one for an event
    // function: the record pointer, then the source flag 0.
    MonoObject* LendEvent(AnimationEvent* record)
    {
        MonoClass* eventClass = s_Manager->GetManagedClassCache().animationEvent;
        EXPECT_NE(eventClass, nullptr);
        // mono_object_new runs no constructor, so both fields are written by hand. Only the
        // record's address is stored: the caller keeps ownership, and the record must outlive the
        // managed object's use of it.
        MonoObject* managed = mono_object_new(mono_domain_get(), eventClass);
        const std::int32_t lent = 0;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(managed);
        std::memcpy(bytes + managed_layout::kObjectHeaderSize, &record, sizeof(record));
        std::memcpy(bytes + managed_layout::kObjectHeaderSize + sizeof(void*), &lent, sizeof(lent));
        return managed;
    }
};

// LendEvent copies raw bytes to these two offsets. If the managed class were laid out differently,
// its writes would land in the wrong fields, so this test guards the others that lend events. Both
// offsets count from the start of the object, header included.
TEST_F(AnimationClipScriptsTest, TheEventRecordSitsBeforeItsSourceFlag)
{
    MonoClass* eventClass = s_Manager->GetManagedClassCache().animationEvent;
    ASSERT_NE(eventClass, nullptr);
    MonoClassField* pointer = mono_class_get_field_from_name(eventClass, "m_Ptr");
    MonoClassField* source = mono_class_get_field_from_name(eventClass, "m_Source");
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(mono_field_get_offset(pointer), managed_layout::kObjectHeaderSize);
    EXPECT_EQ(mono_field_get_offset(source), managed_layout::kObjectHeaderSize + sizeof(void*));
}

TEST_F(AnimationClipScriptsTest, ClipsBuiltFromSingleComponentsAndEvents)
{
    EXPECT_EQ(CallClipsForString("BuildClip"),
              "-Infinity 60 Default / 2 60 Default / 3 60 Default / 5 60 Loop / 3 60 Loop");

    // The returned text covers only what the script sees, so the native clip is fetched from the
    // BuiltClip static, after BuildClip has run, and checked directly.
    MonoClass* scripts = mono_class_from_name(ScriptsImage(), "ClipScripts", "Clips");
    MonoClassField* field = mono_class_get_field_from_name(scripts, "BuiltClip");
    MonoObject* managedClip = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), scripts), field, &managedClip);
    AnimationClip* clip = ScriptWrapperToNativeOrNull<AnimationClip>(managedClip);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    // The sizes are asserted, not just expected, because the next lines index the first element.
    // GetKey counts from 0, so key 1 is the second key.
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves()[0].path, "Arm");
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(1).value.w, 1.0f);
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetEvents()[0].time, 3.0f);
    EXPECT_EQ(clip->GetEvents()[0].functionName, "Footstep");
}

// The two failures differ: one raises an exception, the other only logs an error and lets the
// script go on to return its text.
TEST_F(AnimationClipScriptsTest, SetCurveWithoutATypeOrAScriptAsset)
{
    // The recorder has to exist before the call to catch the message.
    LogRecorder log;
    EXPECT_EQ(CallClipsForString("SetCurveFailures"), "System.NullReferenceException| -Infinity");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "The script class couldn't be found");
    // The mode is a set of bits, so only the error bit is compared and others may be set too.
    EXPECT_EQ(log.Entries()[0].mode & kLogModeError, kLogModeError);
}

TEST_F(AnimationClipScriptsTest, EventFieldsAndTheirDefaults)
{
    // Slashes separate the stages and bars the fields. The first stage holds the defaults, three
    // of them empty between 0 and True; the next holds assigned values such as 1.5 and Hit.
    EXPECT_EQ(CallClipsForString("EventFields"),
              "0||||True|0|0|True / 1.5|Hit|hard|True|0.25|1 / soft / True");
}

TEST_F(AnimationClipScriptsTest, ADestroyedEventIsOutOfScope)
{
    EXPECT_EQ(CallClipsForString("DestroyedEvent"),
              "System.NullReferenceException|Animation Event is out of scope "
              "System.NullReferenceException|Animation Event is out of scope "
              "System.NullReferenceException|Animation Event is out of scope");
    // The text after each bar is the exception's message. The second exception has none, which
    // tells it apart from the scope error of a destroyed event.
    EXPECT_EQ(CallClipsForString("AddEventOrder"),
              "System.NullReferenceException|Animation Event is out of scope System.NullReferenceException|");
}

TEST_F(AnimationClipScriptsTest, LentEventsAreReadOnlyAndGoOutOfScope)
{
    // The record lives on this stack frame and is only lent, so the managed object must not be
    // used after the test returns.
    AnimationEvent record;
    record.time = 0.5f;
    record.functionName = "OnStep";
    MonoObject* lent = LendEvent(&record);
    const std::string refusal =
        "QuarnEngine.QuarnException|AnimationEvents sent by an Animation Event callback may not modify the "
        "AnimationEvent data";
    EXPECT_EQ(CallClipsForString("ReadLentEvent", {lent}), "OnStep 0.5 " + refusal + " " + refusal + " " + refusal);
    // A refused write must also leave the native record as it was, not just raise.
    EXPECT_EQ(record.time, 0.5f);

    // After the call the engine takes the record back.
    AnimationEvent* none = nullptr;
    // Only the pointer is cleared; the source flag stays 0. That is why the last result is still
    // the refusal and not the scope error: for that operation the flag decides before the null
    // pointer does.
    std::memcpy(reinterpret_cast<unsigned char*>(lent) + managed_layout::kObjectHeaderSize, &none, sizeof(none));
    EXPECT_EQ(CallClipsForString("ReadOutOfScopeEvent", {lent}),
              "System.NullReferenceException|Animation Event is out of scope " + refusal);
}
