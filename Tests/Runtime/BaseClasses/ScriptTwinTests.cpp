/*
 * Ties an engine object to its managed twin and checks the link from both ends, using a fake
 * script runtime that keeps its handles in a map. Most checks compare the wrapper's native
 * pointer, the object's script handle and the runtime's records of live and freed handles. The
 * runtime is installed before the object is created and removed only after it is destroyed, so the
 * handle freed during destruction still reaches the fake.
 */
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

namespace
{
class ScriptTwinTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        SetScriptRuntimeServices(&m_Runtime);
        m_Object = CreateTestObject<TestWidget>();
    }

    void TearDown() override
    {
        DestroySingleObject(m_Object);
        // Every handle the object made is given back by the time it is gone.
        EXPECT_TRUE(m_Runtime.handles.empty());
        SetScriptRuntimeServices(nullptr);
        ObjectTest::TearDown();
    }

    // As the script runtime attaches a twin: fields first, then the handle.
    void Bind(ScriptWrapper& wrapper) { ASSERT_EQ(BindScriptWrapper(&wrapper, m_Object), &wrapper); }

    FakeScriptRuntime m_Runtime;
    TestWidget* m_Object = nullptr;
    // Managed objects outlive the engine object, which TearDown destroys.
    ScriptWrapper wrapper;
    ScriptWrapper second;
};
} // namespace

TEST_F(ScriptTwinTest, AttachingPinsTheTwinAndDetachingLetsItGo)
{
    Bind(wrapper);
    EXPECT_EQ(wrapper.instanceID, m_Object->GetInstanceID());
    EXPECT_EQ(wrapper.cachedPtr, m_Object);
    EXPECT_EQ(m_Object->GetCachedMonoObject(), &wrapper);
    const std::uint32_t handle = m_Object->GetScriptHandle();
    ASSERT_EQ(m_Runtime.handles.count(handle), 1u);
    EXPECT_FALSE(m_Runtime.handles[handle].weak);
    EXPECT_TRUE(m_Runtime.handles[handle].pinned);

    m_Object->SetCachedMonoObject(nullptr);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    EXPECT_EQ(m_Object->GetCachedMonoObject(), nullptr);
    EXPECT_EQ(m_Object->GetScriptHandle(), 0u);
    EXPECT_EQ(m_Runtime.freed, std::vector<std::uint32_t>{handle});
}

TEST_F(ScriptTwinTest, TheFirstBinderWins)
{
    Bind(wrapper);
    // The losing binder gets the winner's wrapper back. No second handle is made and the second
    // wrapper's native pointer stays unset.
    EXPECT_EQ(BindScriptWrapper(&second, m_Object), &wrapper);
    EXPECT_EQ(second.cachedPtr, nullptr);
    EXPECT_EQ(m_Runtime.handles.size(), 1u);
}

TEST_F(ScriptTwinTest, DestructionClearsTheTwinsNativePointer)
{
    Bind(wrapper);
    DestroySingleObject(m_Object);
    // TearDown passes m_Object to DestroySingleObject again, so a stale pointer here would destroy
    // the object twice.
    m_Object = nullptr;
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
}

TEST_F(ScriptTwinTest, WeakReferenceKeepsOnlyAWeakHandle)
{
    Bind(wrapper);
    const std::uint32_t strong = m_Object->GetScriptHandle();

    m_Object->MakeMonoReferenceWeak();
    const std::uint32_t weak = m_Object->GetScriptHandle();
    ASSERT_NE(weak, 0u);
    EXPECT_TRUE(m_Runtime.handles[weak].weak);
    EXPECT_TRUE(m_Runtime.handles[weak].trackResurrection);
    EXPECT_EQ(m_Runtime.handles[weak].target, &wrapper);
    // Going weak swaps handles instead of adding one: the pinned handle is freed and a new weak
    // one takes its place.
    EXPECT_EQ(m_Runtime.freed, std::vector<std::uint32_t>{strong});
    EXPECT_EQ(m_Object->GetCachedMonoObject(), nullptr);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);

    // While the twin lives it is attached again with a new pinned handle; its native
    // pointer stays cleared (scripts reach the object through its instance ID).
    EXPECT_TRUE(m_Object->MakeMonoReferenceStrong());
    EXPECT_EQ(m_Object->GetCachedMonoObject(), &wrapper);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    EXPECT_FALSE(m_Runtime.handles[m_Object->GetScriptHandle()].weak);
    // One entry left means the weak handle was given back when the new strong one was made.
    EXPECT_EQ(m_Runtime.handles.size(), 1u);
}

TEST_F(ScriptTwinTest, StrongAgainFailsOnceTheTwinWasCollected)
{
    Bind(wrapper);
    m_Object->MakeMonoReferenceWeak();
    // Only the weak handle refers to the wrapper now, so the fake collector marks it collected.
    // With the pinned handle still in place it would survive.
    m_Runtime.CollectGarbage();
    ASSERT_TRUE(wrapper.collected);

    EXPECT_FALSE(m_Object->MakeMonoReferenceStrong());
    EXPECT_EQ(m_Object->GetScriptHandle(), 0u);
    EXPECT_EQ(m_Object->GetCachedMonoObject(), nullptr);
    // The failed attempt left handle 0 behind, and trying again from there must fail the same way.
    EXPECT_FALSE(m_Object->MakeMonoReferenceStrong());
}

TEST_F(ScriptTwinTest, DestroyingAWeaklyHeldObjectFreesTheWeakHandle)
{
    Bind(wrapper);
    m_Object->MakeMonoReferenceWeak();
    // Read the handle before the destruction, since the object cannot be asked afterwards.
    const std::uint32_t weak = m_Object->GetScriptHandle();
    DestroySingleObject(m_Object);
    m_Object = nullptr;
    // The pinned handle was freed first, when the reference went weak, so the weak one must be
    // last in the list.
    EXPECT_EQ(m_Runtime.freed.back(), weak);
}
