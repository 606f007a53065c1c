// Animation curves driven from scripts: the handle object's native curve, evaluation, key
// operations, wrap modes, the key array, and the exceptions of bad indexes and of a curve
// used after its clean-up.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <cstring>
#include <vector>

// The curve scripts in a script domain of their own.
class AnimationCurveScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/CurveScripts.dll"});
    }

    MonoObject* CallCurves(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "CurveScripts", "Curves", method, arguments);
    }

    std::string CallCurvesForString(const char* method)
    {
        return ToStdString(reinterpret_cast<MonoString*>(CallCurves(method)));
    }
};

TEST_F(AnimationCurveScriptsTest, ManagedCurveHoldsTheNativeCurveAsItsFirstField)
{
    MonoObject* managed = CallCurves("MakeRamp");
    ASSERT_NE(managed, nullptr);
    AnimationCurve* native = nullptr;
    std::memcpy(&native, managed_layout::Bytes(managed) + managed_layout::kObjectHeaderSize, sizeof(native));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetKeyCount(), 2);
    EXPECT_EQ(native->GetPreInfinity(), kInfinityClamp);
    EXPECT_EQ(native->GetPostInfinity(), kInfinityClamp);
    EXPECT_FLOAT_EQ(native->Evaluate(0.25f), 0.15625f);
}

TEST_F(AnimationCurveScriptsTest, EvaluatesAndReportsKeys)
{
    EXPECT_EQ(CallCurvesForString("EvaluateRamp"), "0.15625 0.5 1 2");
    EXPECT_EQ(CallCurvesForString("EmptyCurve"), "0 0 0 ClampForever ClampForever");
}

TEST_F(AnimationCurveScriptsTest, KeyOperations)
{
    // Smoothed keys take the slopes of their neighbours; exact keys keep their own; a
    // taken time is refused by both.
    EXPECT_EQ(CallCurvesForString("AddKeys"), "0 1 1 -1 3 -1 / 0:0:1:1 1:1:2:2 2:4:3:3 3:5:0.5:-0.5");
    EXPECT_EQ(CallCurvesForString("SetKeysSortsStably"), "1:20:0:0 1:30:0:0 2:10:0:0 / 0");
    EXPECT_EQ(CallCurvesForString("MoveRemoveAndSmooth"),
              "1:1:2:2 / 1 / 1:1:2:2 1.5:7:0:0 2:4:0:0 / 1:1:2:2 1.5:7:0:0");
}

TEST_F(AnimationCurveScriptsTest, WrapModesMapOntoTheCurvesInfinityModes)
{
    EXPECT_EQ(CallCurvesForString("WrapModes"),
              "ClampForever,ClampForever,1,0 ClampForever,ClampForever,1,0 Loop,Loop,0.15625,0.84375 "
              "PingPong,PingPong,0.84375,0.15625 ClampForever,ClampForever,1,0");
}

TEST_F(AnimationCurveScriptsTest, BadKeyIndexesRaiseIndexOutOfRange)
{
    EXPECT_EQ(CallCurvesForString("BadIndexes"),
              "System.IndexOutOfRangeException| System.IndexOutOfRangeException| "
              "System.IndexOutOfRangeException| System.IndexOutOfRangeException| "
              "System.IndexOutOfRangeException| none / 2");
}

TEST_F(AnimationCurveScriptsTest, CleanupFreesOnceAndLaterUseRaises)
{
    EXPECT_EQ(CallCurvesForString("UseAfterCleanup"), "System.NullReferenceException| System.NullReferenceException|");
    int count = 200;
    MonoObject* dropped = CallCurves("DropCurves", {&count});
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(dropped)));
}
