// Animations reaching renderers: curves that animate material properties write the
// renderer's own copy of the slot's material, and an animation that plays only while
// visible follows the visibility of the renderers of its hierarchy.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"

#include <string>
#include <vector>

namespace
{
// Used both for the live-object count and for the class of the curves, so the two must name the
// same class.
constexpr int kMaterialClassID = 21;

template <class T>
T* Create()
{
    // The cast is unchecked: it holds because the class ID comes from T itself. Registered mode
    // lets TearDown find the object again by its instance ID.
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

int PropertyID(const char* name)
{
    return FastPropertyName(name).GetIndex();
}

int LiveMaterialCount()
{
    // Counts the registered materials, whoever made them, so the tests compare differences from a
    // baseline rather than absolute numbers.
    std::vector<std::int32_t> ids;
    return Object::FindAllDerivedObjects(kMaterialClassID, &ids);
}

// A box scene with the time, notification and animation managers, the world playing,
// 1/8 s per frame.
class RendererAnimationTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        auto* time = Create<TimeManager>();
        // Time advances by a fixed step instead of the real clock. A clip with slope 1 therefore
        // moves x by 0.125 for each step, which makes the before and after comparison repeatable.
        time->SetCaptureFramerate(8);
        SetManagerInContext(ManagerContext::kTimeManager, time);
        SetManagerInContext(ManagerContext::kNotificationManager, Create<NotificationManager>());
        m_Manager = Create<AnimationManager>();
        SetManagerInContext(ManagerContext::kAnimationManager, m_Manager);
        time->Update();
        SetWorldPlaying(true);
    }

    void TearDown() override
    {
        // The game objects go first, and their Animation components with them, while the clips,
        // materials and managers still exist.
        RendererSceneTest::TearDown();
        // Looked up by ID because a test may already have destroyed an object; one that is gone
        // yields null and is skipped.
        for (std::int32_t id : m_Owned)
            if (Object* object = FindLoadedObjectByInstanceID(id))
                DestroySingleObject(object);
        // Managers are destroyed in the reverse of the order in which SetUp created them.
        for (int slot :
             {ManagerContext::kAnimationManager, ManagerContext::kNotificationManager, ManagerContext::kTimeManager})
            DestroySingleObject(GetManagerFromContext(slot));
        SetWorldPlaying(false);
    }

    // Records an object for TearDown and hands it back, so it can wrap a creation call. It is
    // meant for objects that belong to no game object, such as materials and clips; components die
    // with their game object instead.
    template <class T>
    T* Own(T* object)
    {
        m_Owned.push_back(object->GetInstanceID());
        return object;
    }

    Material* MakeMaterial(const char* name)
    {
        auto* material = Own(Create<Material>());
        material->SetName(name);
        return material;
    }

    // A clip of one key pair per material attribute (time 0 → from, time 1 → to, linear).
    struct MaterialCurve
    {
        // A leading "[n]." picks the material slot and no prefix means slot 0: "_Color.a" animates
        // the first material, "[1]._MainTex.offset.y" the second.
        const char* attribute;
        float from;
        float to;
    };
    AnimationClip* MakeMaterialClip(const char* name, const std::vector<MaterialCurve>& curves)
    {
        auto* clip = Own(Create<AnimationClip>());
        clip->SetName(name);
        clip->SetWrapMode(kWrapModeClampForever);
        clip->AwakeAfterLoad(AwakeMode::None);
        for (const MaterialCurve& c : curves)
        {
            FloatCurve record;
            record.classID = kMaterialClassID;
            record.attribute = c.attribute;
            // The keys are 1 s apart, so the difference of the values is the slope. Using it as
            // the tangent on both sides makes the segment a straight line: 1 to -1 has slope -2
            // and gives 0.5 at time 0.25.
            const float slope = c.to - c.from;
            record.curve.AddKey(Keyframe(0.0f, c.from, slope, slope));
            record.curve.AddKey(Keyframe(1.0f, c.to, slope, slope));
            clip->GetFloatCurves().push_back(record);
        }
        return clip;
    }

    // A clip moving x linearly from 0 to 1 in 1 s, looping.
    AnimationClip* MakeMoveClip(const char* name)
    {
        auto* clip = Own(Create<AnimationClip>());
        clip->SetName(name);
        clip->SetWrapMode(kWrapModeLoop);
        clip->AwakeAfterLoad(AwakeMode::None);
        AnimationCurve x;
        x.AddKey(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
        x.AddKey(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
        // The flat y and z curves also pull a box made at z = -10 to z = 0 once the clip is
        // sampled. With a half size of 0.5 it still reaches past the 0.3 near plane of a camera at
        // the origin, so that camera keeps seeing it.
        AnimationCurve zero;
        zero.AddKey(Keyframe(0.0f, 0.0f, 0.0f, 0.0f));
        zero.AddKey(Keyframe(1.0f, 0.0f, 0.0f, 0.0f));
        clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalPosition.x", &x);
        clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalPosition.y", &zero);
        clip->SetCurve("", Transform::kClassID, PPtr<Object>(), "m_LocalPosition.z", &zero);
        return clip;
    }

    // Adds an Animation that stays idle until the test calls Play: automatic play is switched off
    // before the component awakes. The clip is later addressed by its own name. The component is
    // not passed to Own, since it is destroyed with its game object.
    Animation* AddAnimation(GameObject& gameObject, AnimationClip* clip)
    {
        auto* animation = Create<Animation>();
        animation->SetPlayAutomatically(false);
        animation->SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
        gameObject.AddComponentInternal(animation);
        animation->AwakeAfterLoad(AwakeMode::None);
        return animation;
    }

    // Runs one step of the world. Time must advance first, because the animation manager samples
    // with the time it finds.
    void Frame()
    {
        GetTimeManager()->Update();
        m_Manager->Update();
    }

    AnimationManager* m_Manager = nullptr;
    // Instance IDs rather than pointers, so an entry may outlive its object.
    std::vector<std::int32_t> m_Owned;
};

TEST_F(RendererAnimationTest, MaterialCurvesWriteTheRenderersOwnCopyOfEachSlot)
{
    TestBoxRenderer* box = MakeBox("Box", Vector3f{0.0f, 0.0f, -10.0f});
    Material* first = MakeMaterial("First");
    Material* second = MakeMaterial("Second");
    // Texture scale and offset are kept in the saved environment of their name.
    second->GetSavedProperties().GetOrCreateTexEnv(FastPropertyName("_MainTex"));
    box->SetMaterialCount(2);
    box->SetMaterial(0, PPtr<Material>(first));
    box->SetMaterial(1, PPtr<Material>(second));
    AnimationClip* clip = MakeMaterialClip("Glow", {
                                                       {"_Color.a", 0.0f, 1.0f},
                                                       {"_Color.g", 2.0f, 4.0f},
                                                       {"_Shininess", 1.0f, -1.0f},
                                                       {"[1]._MainTex.offset.y", 0.0f, 2.0f},
                                                       {"[1]._MainTex.scale.x", 1.0f, 3.0f},
                                                       {"[2]._Color.r", 0.0f, 1.0f},
                                                   });
    Animation* animation = AddAnimation(*box->GetGameObject(), clip);
    animation->Play("Glow", Animation::kStopSameLayer);
    // Taken after both shared materials exist and before the first sample, so any growth from here
    // on is copies made for the renderer.
    const int materialsBefore = LiveMaterialCount();

    animation->GetState("Glow")->SetTime(0.25f);
    animation->Sample();
    // Slot 2 does not exist: that curve is not bound.
    EXPECT_EQ(animation->GetBindings().curves.size(), 5u);
    // One entry for each slot, not for each curve: three curves share slot 0 and two share slot 1.
    EXPECT_EQ(animation->GetBindings().materials.size(), 2u);
    ASSERT_EQ(box->GetMaterialCount(), 2);
    Material* own0 = box->GetMaterial(0);
    Material* own1 = box->GetMaterial(1);
    ASSERT_NE(own0, nullptr);
    ASSERT_NE(own1, nullptr);
    EXPECT_NE(own0, first);
    EXPECT_NE(own1, second);
    EXPECT_EQ(std::string(own0->GetName()), "First (Instance)");
    EXPECT_EQ(LiveMaterialCount(), materialsBefore + 2);

    struct Case
    {
        float time;
        float alpha;
        float green;
        float shininess;
        float offsetY;
        float scaleX;
    };
    // The expected values are from + (to - from) * time. At 0.75, green is 2 + 2 * 0.75 = 3.5 and
    // shininess is 1 - 2 * 0.75 = -0.5. The second case also shows that a later sample overwrites
    // the earlier one.
    for (const Case& c : {Case{0.25f, 0.25f, 2.5f, 0.5f, 0.5f, 1.5f}, Case{0.75f, 0.75f, 3.5f, -0.5f, 1.5f, 2.5f}})
    {
        SCOPED_TRACE(c.time);
        animation->GetState("Glow")->SetTime(c.time);
        animation->Sample();
        EXPECT_NEAR(own0->GetColor(PropertyID("_Color")).a, c.alpha, 1e-5f);
        EXPECT_NEAR(own0->GetColor(PropertyID("_Color")).g, c.green, 1e-5f);
        EXPECT_NEAR(own0->GetFloat(PropertyID("_Shininess")), c.shininess, 1e-5f);
        EXPECT_NEAR(own1->GetTextureOffset(PropertyID("_MainTex")).y, c.offsetY, 1e-5f);
        EXPECT_NEAR(own1->GetTextureScale(PropertyID("_MainTex")).x, c.scaleX, 1e-5f);
        // The copies are reused and the shared materials keep their values.
        EXPECT_EQ(static_cast<Material*>(box->GetMaterial(0)), own0);
        EXPECT_EQ(LiveMaterialCount(), materialsBefore + 2);
        // Alpha was sampled as 0.25 or 0.75, so a write that reached the shared material would
        // show up here.
        EXPECT_EQ(first->GetColor(PropertyID("_Color")).a, 0.0f);
        EXPECT_EQ(second->GetTextureOffset(PropertyID("_MainTex")).y, 0.0f);
    }

    // A slot the renderer lost after binding is written nowhere: it is not read past the
    // shortened list, not grown back, and no material is made for it.
    box->SetMaterialCount(1);
    animation->GetState("Glow")->SetTime(0.5f);
    animation->Sample();
    EXPECT_EQ(box->GetMaterialCount(), 1);
    EXPECT_EQ(LiveMaterialCount(), materialsBefore + 2);
    EXPECT_NEAR(own0->GetColor(PropertyID("_Color")).a, 0.5f, 1e-5f);
    // Still the value from time 0.75; a write at 0.5 would have left 1.0. Reading own1 also relies
    // on the copy outliving its slot: shortening the list drops the reference but does not destroy
    // the material.
    EXPECT_NEAR(own1->GetTextureOffset(PropertyID("_MainTex")).y, 1.5f, 1e-5f);
}

TEST_F(RendererAnimationTest, AnAnimationCulledByVisibilityPlaysOnlyWhileARendererOfItsHierarchyIsSeen)
{
    TestBoxRenderer* box = MakeBox("Box", Vector3f{0.0f, 0.0f, -10.0f});
    GameObject& gameObject = *box->GetGameObject();
    Transform& transform = *gameObject.QueryComponent<Transform>();
    // A new renderer only waits in the changed list. Without this update it would not be in the
    // Scene and no camera could see it.
    UpdateChangedRenderers();
    Animation* animation = AddAnimation(gameObject, MakeMoveClip("Move"));
    animation->Play("Move", Animation::kStopSameLayer);
    // Turning culling on makes the animation the listener of the renderer, which is how it learns
    // of visibility changes.
    animation->SetAnimateOnlyIfVisible(true);
    EXPECT_EQ(box->GetVisibilityListener(), animation);

    Culler culler;
    VisibleList list;
    const Matrix4x4f seeing = CameraMatrix(Vector3f::zero, Quaternionf::identity);
    // Looks down -z from z = -30, so the box is behind it both at z = -10 and after the clip has
    // moved it to z = 0.
    const Matrix4x4f away = CameraMatrix(Vector3f{0.0f, 0.0f, -30.0f}, Quaternionf::identity);
    struct Step
    {
        const char* what;
        const Matrix4x4f* camera; // null: the renderer is disabled instead
        bool culling;
        bool animates;
    };
    // The steps depend on their order, as each starts from the visibility the previous one left.
    // "never seen" has to come first, and "out of view" needs the box to have been seen before.
    const Step steps[] = {
        {"never seen", &away, true, false},
        {"seen", &seeing, true, true},
        {"seen again", &seeing, true, true},
        {"out of view", &away, true, false},
        {"culling off", &away, false, true},
        {"culling on again", &away, true, false},
        {"seen, then disabled", nullptr, true, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Set only when it changes, so just "culling off" and "culling on again" touch the setting
        // and the other steps test visibility alone.
        if (step.culling != animation->GetAnimateOnlyIfVisible())
            animation->SetAnimateOnlyIfVisible(step.culling);
        if (step.camera != nullptr)
            Cull(culler, list, *step.camera);
        else
        {
            // The box is made visible first, so that disabling it is the one thing that can stop
            // the animation in this step.
            Cull(culler, list, seeing);
            box->SetEnabled(false);
        }
        const float before = transform.GetLocalPosition().x;
        Frame();
        const float after = transform.GetLocalPosition().x;
        EXPECT_EQ(after != before, step.animates) << before << " -> " << after;
        // A culled animation is taken out of the manager's list instead of being updated without
        // effect, so membership must agree with the movement.
        EXPECT_EQ(animation->GetManagerNode().IsInList(), step.animates);
    }
    culler.Flush();

    // A destroyed renderer leaves the animation's list: no later visibility check reads it.
    DestroySingleObject(box);
    animation->RecomputeVisibility();
    EXPECT_FALSE(animation->GetVisible());
}

TEST_F(RendererAnimationTest, ASecondCullingAnimationInTheHierarchyTurnsItsCullingOff)
{
    TestBoxRenderer* box = MakeBox("Box", Vector3f{0.0f, 0.0f, -10.0f});
    GameObject& child = *MakeBox("Child", Vector3f{0.0f, 0.0f, -10.0f})->GetGameObject();
    // Puts both renderers into the hierarchy of the outer animation, while the inner one covers
    // only the child.
    child.QueryComponent<Transform>()->SetParent(box->GetGameObject()->QueryComponent<Transform>());
    Animation* outer = AddAnimation(*box->GetGameObject(), MakeMoveClip("Outer"));
    Animation* inner = AddAnimation(child, MakeMoveClip("Inner"));
    outer->Play("Outer", Animation::kStopSameLayer);
    inner->Play("Inner", Animation::kStopSameLayer);
    outer->SetAnimateOnlyIfVisible(true);
    // Drops earlier messages so that the comparison below sees only what the second animation
    // logs.
    Messages().clear();
    inner->SetAnimateOnlyIfVisible(true);
    EXPECT_FALSE(inner->GetAnimateOnlyIfVisible());
    EXPECT_TRUE(outer->GetAnimateOnlyIfVisible());
    // Asking for the base class must find the derived box renderer.
    EXPECT_EQ(child.GetComponentByClassID(Renderer::kClassID), child.QueryComponent<TestBoxRenderer>());
    EXPECT_EQ(child.QueryComponent<TestBoxRenderer>()->GetVisibilityListener(), outer);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Multiple visibility culling animations in the same hierarchy, animation "
                                       "culling for animation component in Child will be turned off."});
    // With its culling refused, the inner animation plays regardless of visibility. The outer one
    // still culls and nothing has been seen, as no camera was run, so it stays out of the list.
    EXPECT_TRUE(inner->GetManagerNode().IsInList());
    EXPECT_FALSE(outer->GetManagerNode().IsInList());
}
} // namespace
