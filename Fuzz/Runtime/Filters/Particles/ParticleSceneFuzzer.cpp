// Builds a level of particle systems, lines and trails from mutated bytes: ellipsoid and
// mesh emitters (their meshes read from stored fields and handed over by the mesh filter),
// animators, world colliders over a Bullet floor, particle renderers in any layout, line and
// trail renderers; then runs 30 frames at a captured 50 frames per second, each emitting,
// animating, colliding, running the delayed calls (autodestruct), moving the trails and
// lines, and drawing through a camera on the null device. Nothing may crash, hang or leak;
// no emitter may hold more particles than its limit.

#include "Fuzz/Runtime/Filters/Particles/ParticleSceneFuzzTarget.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdint>
#include <vector>

namespace
{
// Bounds the work for one input. Mesh records count too, and whatever follows the 24th record is
// ignored.
constexpr int kMaxRecords = 24;
constexpr int kFrames = 30;
// As the capture frame rate this fixes each frame's step at 1/50 = 0.02 seconds whatever the real
// time taken, so an input replays the same way. The 30 frames cover 0.6 seconds.
constexpr int kFramesPerSecond = 50;
// Component fields are read without their game object reference.
constexpr int kSkipGameObject = 0x2;

// The cast is unchecked: it relies on T::kClassID naming exactly the class T.
template <class T>
T* Create()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

// An octahedron with normals and 16-bit indices: the mesh of a mesh emitter until a mesh
// record replaces it.
Mesh* OctahedronMesh()
{
    // Built on first use, when the engine is already running, and then shared by all later inputs.
    // It is deliberately not in a stage's created list, so tearing down a stage leaves it alive.
    static Mesh* octahedron = [] {
        auto* mesh = Create<Mesh>();
        const Vector3f corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        mesh->SetVertices(corners, 6);
        // Each corner lies at distance 1 from the centre, so the corner positions serve as unit
        // normals as well.
        mesh->SetNormals(corners, 6);
        // Eight triangles, 24 indices: the first four meet at corner 2, the top, and the last four
        // at corner 3, the bottom.
        const std::uint16_t triangles[] = {0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 0, 4, 3, 0, 1, 3, 4, 5, 3, 1, 0, 3, 5};
        mesh->SetTriangles16(triangles, 24, 0, false);
        mesh->RecalculateBounds();
        return mesh;
    }();
    return octahedron;
}

// The level's fixed part: a floor whose top is y = 0 and a camera looking at the origin.
struct Stage
{
    Scene* scene = nullptr;
    RenderManager* renderManager = nullptr;
    PhysicsManager* physics = nullptr;
    TimeManager* time = nullptr;
    DelayedCallManager* delayedCalls = nullptr;
    Camera* camera = nullptr;
    // Holds instance IDs and not pointers, because autodestruct can delete an object during the
    // frames. The destructor looks each ID up and skips those that are gone.
    std::vector<std::int32_t> created;

    // Every manager is put in its context slot before the floor and the camera are created, so
    // their components find the managers they register with.
    Stage()
    {
        scene = Create<Scene>();
        SetManagerInContext(ManagerContext::kScene, scene);
        renderManager = Create<RenderManager>();
        SetManagerInContext(ManagerContext::kRenderManager, renderManager);
        renderManager->SetWindowRect(Rectf{0.0f, 0.0f, 320.0f, 240.0f});
        physics = Create<PhysicsManager>();
        SetManagerInContext(ManagerContext::kPhysicsManager, physics);
        physics->AwakeAfterLoad(AwakeMode::None);
        time = Create<TimeManager>();
        time->SetCaptureFramerate(kFramesPerSecond);
        SetManagerInContext(ManagerContext::kTimeManager, time);
        delayedCalls = Create<DelayedCallManager>();
        SetManagerInContext(ManagerContext::kDelayedCallManager, delayedCalls);

        GameObject& floor = CreateGameObject("Floor", "Transform", "BoxCollider", nullptr);
        created.push_back(floor.GetInstanceID());
        // The centre at -0.5 plus half the height of 1 puts the top at y = 0. The floor reaches 20
        // units from the origin along x and z.
        floor.QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, -0.5f, 0.0f});
        floor.QueryComponent<BoxCollider>()->SetSize(Vector3f{40.0f, 1.0f, 40.0f});
        GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        created.push_back(cameraObject.GetInstanceID());
        cameraObject.QueryComponent<Transform>()->SetPosition(Vector3f{0.0f, 2.0f, -10.0f});
        camera = cameraObject.QueryComponent<Camera>();
    }

    // Objects go first, newest to oldest, while the managers still exist. Then the managers go in
    // the reverse of the order in which the constructor made them.
    ~Stage()
    {
        for (auto id = created.rbegin(); id != created.rend(); ++id)
            if (Object* object = FindLoadedObjectByInstanceID(*id))
            {
                // A game object takes its components and children with it. A mesh belongs to no
                // game object, so it is destroyed by itself.
                if (auto* gameObject = dynamic_cast<GameObject*>(object))
                    DestroyGameObjectHierarchyImmediate(*gameObject);
                else
                    DestroySingleObject(object);
            }
        // Flushes pending renderer changes after the objects are gone and while the render manager
        // and the scene are still there.
        UpdateChangedRenderers();
        DestroySceneFuzzManagers({ManagerContext::kDelayedCallManager, ManagerContext::kTimeManager,
                                  ManagerContext::kPhysicsManager, ManagerContext::kRenderManager,
                                  ManagerContext::kScene});
    }

    // Creates an object and lists its ID, so that the destructor removes it together with the
    // components added later.
    GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        created.push_back(gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        return gameObject;
    }
};

// Reads a component of the class from the record and adds it to the game object; it is
// woken once the whole level is read.
Component& AddStoredComponent(GameObject& gameObject, int classID, const SceneFuzzRecord& record,
                              std::vector<Component*>& toWake)
{
    // The order matters: Reset sets the defaults, the record's fields overwrite them,
    // CheckConsistency then sees the mutated values, and only after that is the component
    // attached. Attaching supplies the game object, which the read skipped.
    auto* component = static_cast<Component*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
    component->Reset();
    ReadSceneFuzzFields(*component, record.bytes, record.length, kSkipGameObject);
    component->CheckConsistency();
    gameObject.AddComponentInternal(component);
    toWake.push_back(component);
    return *component;
}

// Gives null when the object has been destroyed or is not a T. Callers look IDs up again at each
// use and keep no pointer from one frame to the next.
template <class T>
T* Alive(std::int32_t instanceID)
{
    return dynamic_cast<T*>(FindLoadedObjectByInstanceID(instanceID));
}

// Draws through the cameras first and then calls each surviving renderer directly, so that its
// drawing code runs even if the camera culled it. The bounds are computed only to run that code;
// their values are not used.
void DrawEveryRenderer(Stage& stage, const std::vector<std::int32_t>& renderers)
{
    stage.renderManager->RenderOnscreenCameras();
    stage.renderManager->SetCurrentCamera(stage.camera);
    for (std::int32_t id : renderers)
        if (auto* renderer = Alive<Renderer>(id))
        {
            renderer->Render(0);
            AABB bounds;
            renderer->GetWorldAABB(bounds);
            renderer->GetLocalAABB(bounds);
        }
}
} // namespace

// libFuzzer calls this once before the first input. The engine and the null device stay up for the
// whole process, while the level is rebuilt for each input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartSceneFuzzing(&RegisterBulletPhysicsKit);
    StartNullGfxDevice();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // The stage lives in an inner block so that its destructor has run before the emitter
        // count is checked at the end.
        Stage stage;
        // These raw pointers serve only while the level is built and woken. The frames work from
        // the ID lists below, since delayed calls may delete objects.
        std::vector<GameObject*> objects;
        std::vector<Component*> toWake;
        std::vector<std::int32_t> emitters, renderers, lines, trails;
        GameObject* system = nullptr;
        MeshFilter* lastFilter = nullptr;
        std::size_t at = 0;
        SceneFuzzRecord record;
        for (int count = 0; count < kMaxRecords && NextSceneFuzzRecord(data, size, at, kParticleFuzzRecordKinds, record);
             ++count)
        {
            const std::uint8_t kind = record.kind;
            if (kind == kParticleFuzzMesh)
            {
                // A mesh wakes at once, unlike the components, so it is ready when the filter
                // receives it. With no mesh emitter before it, the mesh is still loaded and woken
                // but used by nothing; of several after one emitter, the last stays.
                auto* mesh = Create<Mesh>();
                stage.created.push_back(mesh->GetInstanceID());
                ReadSceneFuzzFields(*mesh, record.bytes, record.length, 0);
                mesh->AwakeAfterLoad(AwakeMode::FromFile);
                if (lastFilter != nullptr)
                    lastFilter->SetMesh(mesh);
                continue;
            }
            if (kind == kParticleFuzzAnimator || kind == kParticleFuzzCollider || kind == kParticleFuzzRenderer)
            {
                // Parts before any emitter make a system of their own that never emits.
                if (system == nullptr)
                {
                    system = &stage.MakeObject("Parts", Vector3f{0.0f, 0.0f, 0.0f});
                    objects.push_back(system);
                }
                const int classID = kind == kParticleFuzzAnimator   ? ParticleAnimator::kClassID
                                    : kind == kParticleFuzzCollider ? WorldParticleCollider::kClassID
                                                                    : ParticleRenderer::kClassID;
                Component& component = AddStoredComponent(*system, classID, record, toWake);
                if (kind == kParticleFuzzRenderer)
                    renderers.push_back(component.GetInstanceID());
                continue;
            }
            // Must come before the fields are read: it takes the position off the front, which
            // leaves the record starting at the component's fields.
            const Vector3f position = TakeSceneFuzzPosition(record);
            GameObject& gameObject = stage.MakeObject("Fuzz", position);
            objects.push_back(&gameObject);
            // A line or trail does not become the current system, so an animator read after it
            // still joins the last emitter.
            if (kind == kParticleFuzzLine || kind == kParticleFuzzTrail)
            {
                const int classID = kind == kParticleFuzzLine ? LineRenderer::kClassID : TrailRenderer::kClassID;
                const std::int32_t id = AddStoredComponent(gameObject, classID, record, toWake).GetInstanceID();
                renderers.push_back(id);
                (kind == kParticleFuzzLine ? lines : trails).push_back(id);
                continue;
            }
            if (kind == kParticleFuzzMeshEmitter)
            {
                // The filter is queued before its emitter, so in the wake loop it wakes and has
                // its mesh by the time the emitter wakes.
                lastFilter = Create<MeshFilter>();
                lastFilter->Reset();
                gameObject.AddComponentInternal(lastFilter);
                toWake.push_back(lastFilter);
            }
            const int classID =
                kind == kParticleFuzzMeshEmitter ? MeshParticleEmitter::kClassID : EllipsoidParticleEmitter::kClassID;
            emitters.push_back(AddStoredComponent(gameObject, classID, record, toWake).GetInstanceID());
            system = &gameObject;
        }

        // The level is read: game objects activate and their components wake, as a loaded
        // scene's do; a mesh emitter's filter hands over the octahedron unless a mesh
        // record gave it one.
        for (GameObject* gameObject : objects)
            gameObject->Activate(0);
        // All game objects are active by now, and the components wake in the order of their
        // records.
        for (Component* component : toWake)
        {
            component->AwakeAfterLoad(AwakeMode::FromFile);
            if (auto* filter = dynamic_cast<MeshFilter*>(component))
                if (filter->GetSharedMesh().GetInstanceID() == 0)
                    filter->SetMesh(OctahedronMesh());
        }

        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Time advances first, because the systems and delayed calls after it work from the
            // new frame's time.
            stage.time->Update();
            UpdateAllParticleSystems();
            stage.delayedCalls->Update(DelayedCallManager::kRunDynamicFrameRate);
            // Grows from 0 to 0.07 * 29 = 2.03 over the run, moving trails along x at height 1 and
            // lifting the first point of each line.
            const float step = 0.07f * static_cast<float>(frame);
            for (std::int32_t id : trails)
                if (auto* trail = Alive<TrailRenderer>(id))
                    trail->GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f{step, 1.0f, 0.0f});
            for (std::int32_t id : lines)
                if (auto* line = Alive<LineRenderer>(id))
                    line->SetPosition(0, Vector3f{0.0f, step, 0.0f});
            // Has to follow the moves and come before drawing, so that the renderers' changes
            // reach the scene in the same frame.
            UpdateChangedRenderers();
            DrawEveryRenderer(stage, renderers);
            // Checked in every frame, as a count over the limit might drop again before the last
            // one. Emitters that autodestructed are skipped.
            for (std::int32_t id : emitters)
                if (auto* emitter = Alive<ParticleEmitter>(id))
                    FUZZ_CHECK(emitter->GetParticleCount() <= kMaxParticleCount);
        }
    }
    // With the stage gone no emitter may still be listed as running; one left behind would carry
    // over into the next input.
    FUZZ_CHECK(GetRunningParticleEmitterCount() == 0);
    return 0;
}
