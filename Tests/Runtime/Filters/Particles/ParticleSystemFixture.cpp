/*
 * Builds the surroundings in which particle tests run and takes them down again. SetUp starts the
 * object model, diverts the log into a shared list, resets the random streams and installs a time
 * manager with a fixed step. Objects made by the helpers are recorded by instance id, and TearDown
 * destroys them from that list. The drawing fixture wraps this with a null device, a render
 * manager and a camera, which must outlast the objects. Its DrawChunk runs a renderer and leaves a
 * pointer into the device's buffer, which DrawAndRead copies at once.
 */
#include "Tests/Runtime/Filters/Particles/ParticleSystemFixture.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRandom.h"
#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

namespace
{
// Records whatever message arrives, without looking at its kind, so a test that expects an empty
// list fails on warnings too if they come this way.
void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    ParticleSystemTest::Errors().push_back(message);
}

Object* Create(int classID)
{
    return CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
}
} // namespace

// Static because the log callback is a plain function with no fixture at hand. It outlives each
// test, which is why SetUp clears it.
std::vector<std::string>& ParticleSystemTest::Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

namespace
{
void StartParticlePhysicsAndClasses()
{
    RegisterBulletPhysicsKit();
    InitializeAllClasses();
}
} // namespace

void ParticleSystemTest::SetUp()
{
    StartObjectModelForTests(&StartParticlePhysicsAndClasses);
    Errors().clear();
    SetLogPreprocessCallback(&RecordLog);
    // The streams are global and keep their state between tests. State 1 is also where TestLcg
    // starts, so both produce the same sequence.
    for (ParticleRandomStream stream : {ParticleRandomStream::Emission, ParticleRandomStream::Ellipsoid,
                                        ParticleRandomStream::Mesh, ParticleRandomStream::Animator})
        GetParticleRandom(stream).state = 1;
    auto* time = static_cast<TimeManager*>(Create(TimeManager::kClassID));
    time->SetCaptureFramerate(kFramesPerSecond);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    SetManagerInContext(ManagerContext::kDelayedCallManager, Create(DelayedCallManager::kClassID));
    time->Update();
    // Exact comparison works because 1/64 is a power of two.
    ASSERT_EQ(time->GetDeltaTime(), kDeltaTime);
}

void ParticleSystemTest::TearDown()
{
    // Ids are kept instead of pointers because a test may already have destroyed an object; the
    // lookup then finds nothing and skips it. Going backwards destroys the newest first.
    for (auto id = m_Objects.rbegin(); id != m_Objects.rend(); ++id)
        if (Object* object = FindLoadedObjectByInstanceID(*id))
        {
            if (auto* gameObject = dynamic_cast<GameObject*>(object))
                DestroyGameObjectHierarchyImmediate(*gameObject);
            else
                DestroySingleObject(object);
        }
    m_Objects.clear();
    // The managers go after the objects, which may still use them while being destroyed.
    for (int slot : {ManagerContext::kDelayedCallManager, ManagerContext::kTimeManager})
        DestroySingleObject(GetManagerFromContext(slot));
    SetLogPreprocessCallback(nullptr);
    EXPECT_EQ(GetRunningParticleEmitterCount(), 0);
}

GameObject& ParticleSystemTest::MakeObject(const char* name, const Vector3f& position, std::initializer_list<int> classIDs)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    m_Objects.push_back(gameObject.GetInstanceID());
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    for (int classID : classIDs)
    {
        // EXPECT and not ASSERT, since a fatal check cannot be used in a function that returns a
        // value.
        std::string error;
        EXPECT_NE(AddComponent(gameObject, classID, nullptr, &error), nullptr) << error;
    }
    // Activated last, once the position and all the components are in place.
    gameObject.Activate(0);
    return gameObject;
}

Mesh& ParticleSystemTest::MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<Vector3f>& normals,
                                   const std::vector<std::uint16_t>& indices, bool strip)
{
    auto* mesh = static_cast<Mesh*>(Create(Mesh::kClassID));
    m_Objects.push_back(mesh->GetInstanceID());
    mesh->SetVertices(vertices.data(), static_cast<int>(vertices.size()));
    mesh->SetNormals(normals.data(), static_cast<int>(normals.size()));
    mesh->SetTriangles16(indices.data(), static_cast<int>(indices.size()), 0, strip);
    return *mesh;
}

void ParticleSystemTest::Frame()
{
    // Time advances first, so the systems update with the new frame's step.
    GetTimeManager()->Update();
    UpdateAllParticleSystems();
}

bool ParticleSystemTest::Alive(std::int32_t instanceID) const
{
    return FindLoadedObjectByInstanceID(instanceID) != nullptr;
}

void ParticleDrawingTest::SetUp()
{
    ParticleSystemTest::SetUp();
    {
        // Silences the device's start only; the scope ends before anything else is set up.
        CapturedOutput quiet;
        ASSERT_TRUE(StartNullGfxDevice());
    }
    m_Manager = MakeTestRenderManager();
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    m_Objects.push_back(cameraObject.GetInstanceID());
    camera = cameraObject.QueryComponent<Camera>();
    m_Manager->SetCurrentCamera(camera);
}

void ParticleDrawingTest::TearDown()
{
    gGraphicsCaps.usesBGRAVertexColors = false;
    // Objects are destroyed while the device and the render manager still exist. The steps after
    // this undo the drawing setup, with null checks for a SetUp that stopped early.
    ParticleSystemTest::TearDown();
    UpdateChangedRenderers();
    SetManagerInContext(ManagerContext::kRenderManager, nullptr);
    if (m_Manager != nullptr)
        DestroySingleObject(m_Manager);
    if (IsGfxDeviceCreated())
        DestroyGfxDevice();
}

int ParticleDrawingTest::DrawChunk(Renderer& renderer, int channelMask, int primitive, std::size_t stride)
{
    auto& vbo = static_cast<ClientMemoryDynamicVBO&>(GetGfxDevice().GetDynamicVBO());
    // Drops the previous chunk, so a renderer that draws nothing yields a null pointer below and
    // not the last draw's vertices.
    vbo.ReleaseChunk(0, 0);
    renderer.Render(0);
    // Position is the first field of the interleaved vertex, so its channel pointer is also the
    // start of the chunk.
    m_Drawn = vbo.GetChannelData(kShaderChannelVertex);
    if (m_Drawn == nullptr)
        return 0;
    EXPECT_EQ(vbo.stride, static_cast<std::int32_t>(stride));
    EXPECT_EQ(vbo.channelMask, channelMask);
    EXPECT_EQ(vbo.primitive, primitive);
    return vbo.vertexCount;
}

Vector3f ParticleDrawingTest::View(const Vector3f& p) const
{
    return camera->GetWorldToCameraMatrix().MultiplyPoint3(p);
}
