/*
 * Sets up a Scene with an intercepted log, fills it with boxes and culls it through a camera
 * matrix. A box made here is only queued: UpdateChangedRenderers has to run before Cull can find
 * it. The log callback and the tests share one static message list, and teardown ends by checking
 * that no visible record is left alive.
 */
#include "Tests/Runtime/Camera/RendererSceneFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/TestCamera.h"

namespace
{
void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    RendererSceneTest::Messages().push_back(message);
}
} // namespace

std::vector<std::string>& RendererSceneTest::Messages()
{
    // Static because the log callback is a plain function with no test instance to reach.
    static std::vector<std::string> messages;
    return messages;
}

void RendererSceneTest::SetUp()
{
    EnsureCameraTestClasses();
    VisibilityLog().clear();
    Messages().clear();
    SetLogPreprocessCallback(&RecordLog);
    m_Scene = static_cast<Scene*>(CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kScene, m_Scene);
}

void RendererSceneTest::TearDown()
{
    // Newest first, and by ID, since a test or the destruction of a parent may already have
    // removed an object.
    for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
        if (Object* object = FindLoadedObjectByInstanceID(*id))
            DestroyGameObjectHierarchyImmediate(*static_cast<GameObject*>(object));
    m_Objects.clear();
    // Settles the changed list while the Scene still exists.
    UpdateChangedRenderers();
    DestroySingleObject(m_Scene);
    SetLogPreprocessCallback(nullptr);
    EXPECT_EQ(GetLiveVisibleRecordCount(), 0) << "records leaked by the test";
}

TestBoxRenderer* RendererSceneTest::MakeBox(const char* name, const Vector3f& position, int layer)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    gameObject.SetLayer(layer);
    std::string error;
    auto* renderer = static_cast<TestBoxRenderer*>(AddComponent(gameObject, TestBoxRenderer::kClassID, nullptr, &error));
    EXPECT_NE(renderer, nullptr) << error;
    EXPECT_NE(AddComponent(gameObject, VisibilityRecorder::kClassID, nullptr, &error), nullptr) << error;
    // Activated last, when both components are in place.
    gameObject.Activate(0);
    return renderer;
}

Matrix4x4f RendererSceneTest::CameraMatrix(const Vector3f& position, const Quaternionf& rotation, float farPlane)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, farPlane);
    Matrix4x4f view;
    // The inverse of the camera's placement takes world to camera space; the product then applies
    // it before the projection.
    view.SetTRInverse(position, rotation);
    return projection.MultiplyInPlace(view);
}

void RendererSceneTest::Cull(Culler& culler, VisibleList& list, const Matrix4x4f& worldToClip, std::uint32_t mask)
{
    const float offsets[32] = {};
    list.clear();
    culler.Cull(worldToClip, mask, offsets, nullptr, list);
}

std::vector<std::string> NamesOf(const VisibleList& list)
{
    std::vector<std::string> names;
    for (const VisibleRecord* record : list)
    {
        // A record may have no scene node or renderer; the cast of null stays null and yields
        // "<orphan>".
        auto* renderer = dynamic_cast<Renderer*>(record->sceneNode != nullptr ? record->sceneNode->renderer : nullptr);
        names.push_back(renderer != nullptr ? renderer->GetGameObject()->GetName() : "<orphan>");
    }
    return names;
}
