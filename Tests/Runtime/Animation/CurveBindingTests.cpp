// Binding clip curves to targets: material attributes, dense renumbering when a path is
// missing, fields of components found through their type tree, bool thresholds, the
// cleared bindings of a destroyed target, and sampling a clip without a component.

#include "Tests/Runtime/Animation/AnimationSceneFixture.h"

#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Input/TimeManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// These tests follow a curve from its path and attribute to the value it changes. The first two
// check attribute parsing and identifier hashing without a scene. The scene tests then build
// objects and clips, choose a time with SetTime and call Sample, which applies curves without
// letting time pass, so the expected values follow from the keys alone. The others cover the
// destruction of a bound target, posing a hierarchy without a component, and stepping in fixed
// time steps.
struct MaterialCase
{
    const char* attribute;
    bool binds;
    std::uint32_t type;
    int component;
    int slot;
    const char* property;
};

TEST(CurveBinding, MaterialAttributesSelectTypeComponentAndSlot)
{
    // The final letter picks the component, so r is 0 and a is 3. Scale and offset share four
    // components with scale first, which puts offset.y at 3. A slot prefix needs brackets followed
    // by a dot: "[1]." selects slot 1, while "[2]_Color" is refused, as is an index too large for
    // 32 bits. A plain name binds as a single float.
    const MaterialCase cases[] = {
        {"_Color.a", true, kBindMaterialColor, 3, 0, "_Color"},
        {"_Color.r", true, kBindMaterialColor, 0, 0, "_Color"},
        {"_Color.g", true, kBindMaterialColor, 1, 0, "_Color"},
        {"[1]._MainTex.offset.y", true, kBindMaterialScaleOffset, 3, 1, "_MainTex"},
        {"_MainTex.scale.x", true, kBindMaterialScaleOffset, 0, 0, "_MainTex"},
        {"_MainTex.rotation", true, kBindMaterialTextureRotation, 0, 0, "_MainTex"},
        {"_Shininess", true, kBindMaterialFloat, 0, 0, "_Shininess"},
        {"_Color.q", false, kBindNone, 0, 0, ""},
        {"[2]_Color", false, kBindNone, 0, 0, ""},
        {"[99999999999]._Color.a", false, kBindNone, 0, 0, ""},
    };
    for (const MaterialCase& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        MaterialBinding parsed;
        ASSERT_EQ(ParseMaterialAttribute(c.attribute, parsed), c.binds);
        // For a refused attribute only the result is checked; the remaining columns of such a row
        // are placeholders.
        if (!c.binds)
            continue;
        EXPECT_EQ(parsed.type, c.type);
        EXPECT_EQ(parsed.component, c.component);
        EXPECT_EQ(parsed.materialIndex, c.slot);
        EXPECT_EQ(parsed.property, c.property);
    }
}

TEST(CurveBinding, TheIdentifierHashIsTheElfHashOfPathAndAttributeWithTheClass)
{
    // "ab": h = ('a' << 4) + 'b'.
    EXPECT_EQ(ElfHash("ab"), (97u << 4) + 98u);
    // The class number is combined by exclusive or: 97 * 16 + 98 = 1650, and 1650 ^ 4 = 1654.
    EXPECT_EQ(ComputeCurveHash("ab", "", 4), ((97u << 4) + 98u) ^ 4u);
    // Reserved values are never produced.
    EXPECT_EQ(ComputeCurveHash("", "", 0), 2u);
    EXPECT_EQ(ComputeCurveHash("", "", 1), 2u);
}

// Adds nothing to the scene fixture. It is needed because GoogleTest wants one fixture class per
// suite, and the plain tests above already use the name CurveBinding.
class CurveBindingScene : public AnimationSceneTest
{
};

TEST_F(CurveBindingScene, AMissingPathBindsNothingAndTheRestIsRenumbered)
{
    GameObject* root = MakeObject("Root");
    GameObject* child = MakeObject("Child", &TransformOf(root));
    // Neither path of this clip leads to an object under the root, so its curves take no place
    // among the bindings. The other clip's curve must still be matched to the one binding that
    // remains, although more curves come before it.
    AnimationClip* clip = MakeMoveClip("Move", "Missing", 1.0f, 0.0f, 1.0f, kWrapModeLoop);
    AnimationClip* second = MakeMoveClip("Other", "Child", 1.0f, 2.0f, 4.0f, kWrapModeLoop);
    AnimationCurve up;
    up.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    up.AddKey(Keyframe(1.0f, 1.0f, 0.0f, 0.0f));
    clip->SetCurve("../Elsewhere", Transform::kClassID, PPtr<Object>(), "m_LocalScale.x", &up);
    Animation* animation = AddAnimation(root, {clip, second});
    animation->Play("Other", Animation::kStopSameLayer);
    // Halfway through a line from 2 to 4 the child's x is 3. Any other x would mean that the curve
    // was matched to the wrong binding.
    animation->GetState("Other")->SetTime(0.5f);
    animation->Sample();
    ASSERT_EQ(animation->GetBindings().curves.size(), 1u);
    EXPECT_NEAR(TransformOf(child).GetLocalPosition().x, 3.0f, 1e-5f);
    EXPECT_EQ(animation->GetBindings().animatedTransforms, std::vector<Transform*>{&TransformOf(child)});
}

TEST_F(CurveBindingScene, FloatAndBoolFieldsBindThroughTheComponentsTree)
{
    GameObject* root = MakeObject("Root");
    AnimationClip* clip = MakeClip("Fields", kWrapModeClampForever);
    // Adds the record straight to the clip's list. The keys lie one second apart, so the
    // difference of the values is also the slope, which makes the curve a straight line. The
    // component is added only after all curves are in place.
    auto addFloatCurve = [&](int classID, const char* attribute, float from, float to) {
        FloatCurve record;
        record.classID = classID;
        record.attribute = attribute;
        record.curve.AddKey(Keyframe(0.0f, from, to - from, to - from));
        record.curve.AddKey(Keyframe(1.0f, to, to - from, to - from));
        clip->GetFloatCurves().push_back(record);
    };
    // A float inside a structure of the transform, and the animation's own bool.
    addFloatCurve(Transform::kClassID, "m_LocalScale.y", 1.0f, 3.0f);
    addFloatCurve(Animation::kClassID, "m_AnimateOnlyIfVisible", 0.0f, 0.004f);
    addFloatCurve(Animation::kClassID, "m_WrapMode", 0.0f, 1.0f);
    Animation* animation = AddAnimation(root, {clip});
    animation->Play("Fields", Animation::kStopSameLayer);
    struct Case
    {
        float time;
        float scaleY;
        bool flag;
    };
    // The bool is true beyond 0.001 (0.0005 at 0.125, 0.002 at 0.5).
    for (const Case& c : {Case{0.125f, 1.25f, false}, Case{0.5f, 2.0f, true}})
    {
        animation->GetState("Fields")->SetTime(c.time);
        animation->Sample();
        EXPECT_NEAR(TransformOf(root).GetLocalScale().y, c.scaleY, 1e-5f);
        EXPECT_EQ(animation->GetAnimateOnlyIfVisible(), c.flag);
    }
    // The int field is no float or bool: two bindings only.
    EXPECT_EQ(animation->GetBindings().curves.size(), 2u);
    EXPECT_EQ(animation->GetWrapMode(), 0);
}

TEST_F(CurveBindingScene, DestroyingABoundTransformClearsTheBindingsBeforeTheNextSample)
{
    GameObject* root = MakeObject("Root");
    GameObject* child = MakeObject("Child", &TransformOf(root));
    Animation* animation = AddAnimation(root, {MakeMoveClip("Move", "Child", 1.0f, 0.0f, 1.0f, kWrapModeLoop)});
    animation->Play("Move", Animation::kStopSameLayer);
    animation->Sample();
    ASSERT_EQ(animation->GetBindings().curves.size(), 1u);
    // Only the transform is destroyed; the child's game object is not. The bindings have to be
    // empty at once, since they refer to the transform directly, and the frame that follows finds
    // no target for the path again.
    DestroySingleObject(child->QueryComponent<Transform>());
    EXPECT_TRUE(animation->GetBindings().curves.empty());
    Frame();
    EXPECT_TRUE(animation->GetBindings().curves.empty());
}

TEST_F(CurveBindingScene, SampleAnimationPosesAHierarchyAtTheWrappedTime)
{
    GameObject* root = MakeObject("Root");
    GameObject* child = MakeObject("Child", &TransformOf(root));
    // Made without a wrap mode, as the mode is an argument of SampleAnimation here.
    AnimationClip* clip = MakeMoveClip("Move", "Child", 1.0f, 0.0f, 1.0f);
    // Flat keys: 3s^2 - 2s^3.
    AnimationCurve eased;
    eased.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
    eased.AddKey(Keyframe(1.0f, 1.0f, 0.0f, 0.0f));
    clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalScale.x", &eased);
    clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalScale.y", &eased);
    clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalScale.z", &eased);
    struct Case
    {
        float time;
        int mode;
        float childX;
        float rootScale;
    };
    // 2.5 loops to 0.5, where the eased curve gives 3 * 0.25 - 2 * 0.125 = 0.5; played once it is
    // held at the end, 1. At 0.25 the child's linear curve gives 0.25 but the eased one 0.1875 -
    // 0.03125 = 0.15625, which tells the two kinds of key apart.
    const Case cases[] = {{2.5f, kWrapModeLoop, 0.5f, 0.5f},
                          {2.5f, kWrapModeOnce, 1.0f, 1.0f},
                          {0.25f, kWrapModeOnce, 0.25f, 0.15625f}};
    for (const Case& c : cases)
    {
        SampleAnimation(*root, *clip, c.time, c.mode);
        EXPECT_NEAR(TransformOf(child).GetLocalPosition().x, c.childX, 1e-5f) << c.time << " " << c.mode;
        EXPECT_NEAR(TransformOf(root).GetLocalScale().x, c.rootScale, 1e-5f) << c.time << " " << c.mode;
    }
}

TEST_F(CurveBindingScene, AComponentThatAnimatesPhysicsStepsOnlyInFixedSteps)
{
    GameObject* root = MakeObject("Root");
    Animation* animation = AddAnimation(root, {MakeMoveClip("Move", "", 10.0f, 0.0f, 10.0f, kWrapModeLoop)});
    animation->SetAnimatePhysics(true);
    animation->Play("Move", Animation::kStopSameLayer);
    ASSERT_TRUE(m_Manager->IsInFixedList(*animation));
    TimeManager* time = GetTimeManager();
    // An ordinary frame update comes first: time has moved on, but the state must stay at 0
    // because no fixed step is being run.
    time->Update();
    m_Manager->Update();
    EXPECT_EQ(animation->GetState("Move")->GetTime(), 0.0);
    int steps = 0;
    double before = 0.0;
    // The count is tested first, so that no fourth fixed step is begun. The frame above must leave
    // at least three steps due, which the final check confirms.
    while (steps < 3 && time->AdvanceFixedStep())
    {
        m_Manager->Update();
        ++steps;
        // Each fixed step moves the state by one fixed step's time.
        const double now = animation->GetState("Move")->GetTime();
        // The first step only supplies a starting value; differences between steps begin with the
        // second.
        if (steps > 1)
        {
            EXPECT_NEAR(now - before, time->GetFixedDeltaTime(), 1e-5) << "fixed step " << steps;
        }
        before = now;
    }
    EXPECT_EQ(steps, 3);
}
} // namespace
