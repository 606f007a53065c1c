// Animation reaching scripts: clip curves writing script fields found by their path inside
// the script instance, and clip events calling script methods with the argument each
// method's signature asks for.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptFieldAddress.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <cstring>

namespace
{
// A curve rising linearly from 0 to the value over one second.
AnimationCurve Ramp(float value)
{
    // The slopes equal the value because the rise takes one second, which keeps the curve a
    // straight line: Ramp(2) reads 0.5 at 0.25 s and 1.5 at 0.75 s.
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.0f, value, value));
    curve.AddKey(Keyframe(1.0f, value, value, value));
    return curve;
}

AnimationEvent Event(const char* functionName)
{
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = functionName;
    return event;
}

// Copies the raw bytes at the field's offset, which Mono counts from the start of the object,
// header included. T must have the field's exact size, so a managed bool is read as one byte. An
// unknown field fails the test and yields a zero value.
template <class T>
T FieldValue(MonoObject* instance, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    EXPECT_NE(field, nullptr) << name;
    T value{};
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<unsigned char*>(instance) + mono_field_get_offset(field), sizeof(T));
    return value;
}
} // namespace

// Keeps the clip a test creates by hand and destroys it before the base class tears down. Only the
// latest pointer is held, so a test may call MakeClip just once.
class AnimatedScriptTest : public BehaviourScriptsTest
{
protected:
    void TearDown() override
    {
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        BehaviourScriptsTest::TearDown();
    }

    AnimationClip& MakeClip()
    {
        m_Clip = static_cast<AnimationClip*>(
            CreateObjectOfClass(AnimationClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Clip->AwakeAfterLoad(AwakeMode::None);
        return *m_Clip;
    }

    AnimationClip* m_Clip = nullptr;
};

// Looks up each path and compares the result with an address worked out separately from Mono's
// field offset.
TEST_F(AnimatedScriptTest, FieldAddressesByPath)
{
    GameObject& gameObject = MakeGameObject("Fields");
    MonoBehaviour* behaviour = AddScript(gameObject, MakeScript("AnimatedFields"));
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    MonoClass* klass = mono_object_get_class(instance);

    struct Case
    {
        const char* path;
        const char* field; // null: not bindable
        // Bytes from the start of the field to the member the path names: tint.a follows three
        // four-byte floats, giving 12, and matrix.e01 follows a full column of four, giving 16.
        std::size_t memberOffset;
        const char* typeName;
    };
    const Case cases[] = {
        {"speed", "speed", 0, "float"},
        {"flag", "flag", 0, "bool"},
        {"offset.y", "offset", 4, "float"},
        {"tint.a", "tint", 12, "float"},
        // Row 1 of column 0: memory holds the matrix column by column.
        {"matrix.e10", "matrix", 4, "float"},
        {"matrix.e01", "matrix", 16, "float"},
        {"offset", nullptr, 0, ""},
        {"offset.q", nullptr, 0, ""},
        {"speed.x", nullptr, 0, ""},
        {"count", nullptr, 0, ""},
        {"list", nullptr, 0, ""},
        // Nested objects live outside the instance.
        {"nested.value", nullptr, 0, ""},
        // Private fields are not serialized.
        {"hidden", nullptr, 0, ""},
        {"missing", nullptr, 0, ""},
        {"", nullptr, 0, ""},
    };
    for (const Case& c : cases)
    {
        // Starts with a leftover value so that a failed lookup is seen to clear the name, not
        // merely leave it untouched.
        std::string typeName = "stale";
        void* address = FindScriptFieldAddress(instance, klass, s_Manager->GetManagedClassCache(), c.path, typeName);
        if (c.field == nullptr)
        {
            EXPECT_EQ(address, nullptr) << c.path;
            EXPECT_EQ(typeName, "") << c.path;
            continue;
        }
        MonoClassField* field = mono_class_get_field_from_name(klass, c.field);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(address, reinterpret_cast<unsigned char*>(instance) + mono_field_get_offset(field) + c.memberOffset)
            << c.path;
        EXPECT_EQ(typeName, c.typeName) << c.path;
    }
}

// Plays one clip over two updates at chosen times. The first, at 0.25, comes before the events and
// shows the curves alone; the second, at 0.75, passes them all, so their order, arguments and
// failures can be checked. A last call checks an event object the script kept.
TEST_F(AnimatedScriptTest, CurvesDriveScriptFieldsAndEventsCallScriptMethods)
{
    GameObject& gameObject = MakeGameObject("Animated");
    std::string error;
    ASSERT_NE(AddComponent(gameObject, Transform::kClassID, nullptr, &error), nullptr) << error;
    MonoScript* script = MakeScript("AnimatedFields");
    MonoBehaviour* behaviour = AddScript(gameObject, script);
    ASSERT_NE(behaviour, nullptr);
    Animation* animation = static_cast<Animation*>(AddComponent(gameObject, Animation::kClassID, nullptr, &error));
    ASSERT_NE(animation, nullptr) << error;

    AnimationClip& clip = MakeClip();
    const AnimationCurve speed = Ramp(1.0f);
    const AnimationCurve rise = Ramp(2.0f);
    // The empty path stands for the animated object itself. The script reference tells whose field
    // is meant, since the class ID is the same for every script.
    clip.SetCurve("", MonoBehaviour::kClassID, PPtr<Object>(script), "speed", &speed);
    clip.SetCurve("", MonoBehaviour::kClassID, PPtr<Object>(script), "flag", &speed);
    clip.SetCurve("", MonoBehaviour::kClassID, PPtr<Object>(script), "offset.y", &rise);
    // A field that does not exist binds nothing and disturbs nothing.
    clip.SetCurve("", MonoBehaviour::kClassID, PPtr<Object>(script), "missing", &rise);
    AnimationEvent withFloat = Event("StepFloat");
    withFloat.floatParameter = 0.25f;
    AnimationEvent withString = Event("StepString");
    withString.data = "left";
    AnimationEvent withObject = Event("StepObject");
    withObject.objectReferenceParameter = PPtr<Object>(&gameObject);
    // An event added goes before those of the same time: added last to first.
    for (const AnimationEvent& event : {Event("StepEvent"), Event("StepThrows"), withObject, Event("StepInt"),
                                        withString, withFloat, Event("StepNone")})
        clip.AddEvent(event);
    animation->AddClip(clip, "Walk", Animation::kNoFirstFrame, Animation::kNoLastFrame, false);
    ASSERT_TRUE(animation->Play("Walk", Animation::kStopSameLayer));

    // Times are passed as the clock value read after Play plus an offset, so the test need not
    // wait for real time to pass.
    const double start = GetTimeManager()->GetCurTime();
    MonoObject* instance = behaviour->GetInstance();
    animation->UpdateAnimation(start + 0.25);
    EXPECT_FLOAT_EQ(FieldValue<float>(instance, "speed"), 0.25f);
    // The flag shares the speed ramp, and 0.25 already sets it: the value is not rounded to the
    // nearest whole number.
    EXPECT_EQ(FieldValue<std::uint8_t>(instance, "flag"), 1);
    EXPECT_FLOAT_EQ(FieldValue<Vector3f>(instance, "offset").y, 0.5f);
    EXPECT_EQ(TakeRecord(), "");

    // Created after the first update, so the single entry expected below must come from later
    // work.
    LogRecorder log;
    std::string printed;
    {
        CapturedOutput output;
        animation->UpdateAnimation(start + 0.75);
        printed = output.Text();
    }
    // Every event at 0.5 in order; the lent event refuses its setter; a method with an
    // unsupported parameter is reported, a throwing one logged, and delivery goes on.
    // The events fire before the pose of the frame is written.
    EXPECT_EQ(TakeRecord(),
              "none float:0.25 string:left object:True event:StepEvent,0.5,Walk,True,0.75,0.25 QuarnException");
    // The pose is in place now: speed is 0.75 and offset.y is 2 * 0.75 = 1.5. The closing 0.25 in
    // the event's record matches the speed before this write.
    EXPECT_FLOAT_EQ(FieldValue<float>(instance, "speed"), 0.75f);
    EXPECT_FLOAT_EQ(FieldValue<Vector3f>(instance, "offset").y, 1.5f);
    // Only the method that could not be called is logged here; the thrown exception shows up in
    // the captured output instead.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("Failed to call AnimationEvent StepInt of class AnimatedFields."),
              std::string::npos)
        << log.Entries()[0].message;
    EXPECT_NE(printed.find("InvalidOperationException: step failed"), std::string::npos) << printed;

    // The script held on to the event it was given. Reading it after delivery has ended gives this
    // message in place of event data.
    MonoMethod* readKept = FindMethod(ScriptsImage(), "", "AnimatedFields", "ReadKeptEvent", 0);
    ASSERT_NE(readKept, nullptr);
    MonoObject* exception = nullptr;
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(InvokeStatic(readKept, nullptr, &exception))),
              "Animation Event is out of scope");
}
