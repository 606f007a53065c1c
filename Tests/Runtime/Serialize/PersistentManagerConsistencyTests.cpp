// Objects read from a damaged file are repaired by their consistency checks before they
// are awoken, whether the main thread reads them or the loading thread does and the main
// thread integrates them.

#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/PersistentManagerTestSupport.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Tests/TestSupport/ForcedFather.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
class PlainComponent : public Component
{
    DECLARE_OBJECT_CLASS(PlainComponent, Component, 9303)

public:
    PlainComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

// Path IDs of the damaged scene.
enum ScenePathID
{
    kFirst = 1,
    kFirstTransform,
    kStrayComponent,
    kSecond,
    kSecondTransform,
    kThird,
    kThirdTransform,
};

template <class T>
T& Create()
{
    return *static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

class ConsistencyTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        PlainComponent::RegisterClass();
        // The engine's classes and the derivation table, which knows the classes above.
        RegisterAllClasses();
    }

    void TearDown() override
    {
        // Everything loaded belongs to the file, so each is freed on its own.
        std::set<std::int32_t> loaded;
        Manager().LoadedInstanceIDsOfPath("scene", loaded);
        EnterObjectLock();
        for (std::int32_t id : loaded)
            DeleteObjectWithAllocator(FindLoadedObjectByInstanceIDUnlocked(id));
        LeaveObjectLock();
        PersistentManagerTest::TearDown();
    }

    // "scene": the first game object's transform has a NaN position and an infinite scale
    // and lists the second transform as its child, which names the third as its father;
    // the first game object also lists a component that belongs to the second.
    void WriteDamagedScene()
    {
        std::vector<Object*> made;
        auto gameObjectWithTransform = [&](const char* name) -> Transform& {
            GameObject& gameObject = Create<GameObject>();
            gameObject.SetName(name);
            Transform& transform = Create<Transform>();
            gameObject.AddComponentInternal(&transform);
            made.push_back(&gameObject);
            made.push_back(&transform);
            return transform;
        };
        Transform& first = gameObjectWithTransform("First");
        Transform& second = gameObjectWithTransform("Second");
        Transform& third = gameObjectWithTransform("Third");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        first.SetLocalPosition(Vector3f(1.0f, nan, 3.0f));
        first.SetLocalScale(Vector3f(inf, 1.0f, 1.0f));
        second.SetParent(&first);
        ForceFather(second, third);

        PlainComponent& stray = Create<PlainComponent>();
        made.push_back(&stray);
        first.GetGameObject()->AddComponentInternal(&stray);
        stray.SetGameObject(second.GetGameObject());

        DataFolderWriter writer;
        SerializedFileWriter& scene = writer.AddFile("scene");
        scene.AddObject(*first.GetGameObject(), kFirst);
        scene.AddObject(first, kFirstTransform);
        scene.AddObject(stray, kStrayComponent);
        scene.AddObject(*second.GetGameObject(), kSecond);
        scene.AddObject(second, kSecondTransform);
        scene.AddObject(*third.GetGameObject(), kThird);
        scene.AddObject(third, kThirdTransform);
        Write(writer);
        // Torn down one by one: the damage would lead a hierarchy's destruction astray.
        EnterObjectLock();
        for (auto object = made.rbegin(); object != made.rend(); ++object)
        {
            (*object)->SetIsPersistent(true);
            DeleteObjectWithAllocator(*object);
        }
        LeaveObjectLock();
    }

    template <class T>
    T* Loaded(ScenePathID pathID)
    {
        return dynamic_cast<T*>(FindLoadedObjectByInstanceIDUnlocked(IDOf("scene", pathID)));
    }

    void ExpectRepairedScene(const std::string& log)
    {
        Transform* first = Loaded<Transform>(kFirstTransform);
        Transform* second = Loaded<Transform>(kSecondTransform);
        Transform* third = Loaded<Transform>(kThirdTransform);
        GameObject* firstObject = Loaded<GameObject>(kFirst);
        ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr && firstObject != nullptr);

        EXPECT_EQ(first->GetLocalPosition().x, 1.0f);
        EXPECT_EQ(first->GetLocalPosition().y, 0.0f) << "NaN becomes 0";
        EXPECT_EQ(first->GetLocalScale().x, 0.0f) << "infinity becomes 0";
        EXPECT_EQ(first->GetChildCount(), 0) << "its child names another father";
        ASSERT_EQ(third->GetChildCount(), 1) << "the father lists the child that names it";
        EXPECT_EQ(third->GetChild(0), second);
        EXPECT_EQ(CountOccurrences(log, "CheckConsistency: Transform child has another parent"), 1) << log;

        ASSERT_EQ(firstObject->GetComponentCount(), 1) << "the component of another game object is dropped";
        EXPECT_EQ(firstObject->GetComponentAtIndex(0), first);
        EXPECT_EQ(CountOccurrences(log, "Failed to load component (PlainComponent)! Removing it!"), 1) << log;
    }
};
} // namespace

IMPLEMENT_OBJECT_CLASS(PlainComponent)

TEST_F(ConsistencyTest, ObjectsReadOnTheMainThreadAreRepairedBeforeTheirAwake)
{
    WriteDamagedScene();
    const std::string log = CaptureOutput([&] { Manager().LoadAllObjectsOfFile("scene"); });
    ExpectRepairedScene(log);
}

TEST_F(ConsistencyTest, ObjectsReadOnTheLoadingThreadAreRepairedWhenIntegrated)
{
    WriteDamagedScene();
    {
        TestThread thread([&] { Manager().ReadFileObjectsOnLoadThread("scene", nullptr, true, false, nullptr); });
        ASSERT_TRUE(thread.WaitDone(20.0));
    }
    const std::string log = CaptureOutput([&] { Manager().AwakeAllThreadLoadedObjects(); });
    ExpectRepairedScene(log);
}
