// Writes the physics scene fuzzer's seed inputs with the engine's own transfer: a
// manager with custom gravity, a ground box, a falling box body, a bouncy sphere with
// its material, a capsule, a trigger probe and a constant force. Run by hand:
// PhysicsSceneFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Dynamics/PhysicsSceneFuzzTarget.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Tools/fuzz/SceneFuzzRecords.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Starts the engine's class system, makes each object bare, sets a few of its values and appends
// its stored fields to one byte vector as a record. The vector becomes scene.bin at the end.
// Nothing here is joined to a game object or stepped: the position passed with a component is what
// the reader uses to place the game object it creates for it. The order of records matters, since
// the reader gives a material to the collider read last before it.
template <class T>
T* Make()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The same six calls in the same order as the fuzzer's initialisation, so that objects are
    // written under the setup in which they are read. They must precede the first Make, which
    // creates objects by class ID.
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    RegisterBulletPhysicsKit();
    InitializeAllClasses();
    InitializeMessageHandlers();
    // Components are written without their game object, as the fuzzer reads them.
    constexpr int kSkipGameObject = 0x2;

    // Nine records go in, covering each of the eight kinds and staying under the reader's limit of
    // 24.
    std::vector<std::uint8_t> scene;
    auto* manager = Make<PhysicsManager>();
    manager->SetGravity(Vector3f{0, -20, 0});
    manager->SetBounceThreshold(1.0f);
    // A manager has neither a position nor a game object reference, hence the null position and
    // the flags of 0; the reader passes 0 here as well.
    AppendSceneFuzzRecord(scene, kPhysicsFuzzManager, nullptr, WriteSceneFuzzFields(*manager, 0));

    // For a box centred on its position, a height of 1 around y = -0.5 puts the top face at y = 0.
    const Vector3f groundAt{0, -0.5f, 0};
    auto* ground = Make<BoxCollider>();
    ground->SetSize(Vector3f{20, 1, 20});
    AppendSceneFuzzRecord(scene, kPhysicsFuzzBoxCollider, &groundAt, WriteSceneFuzzFields(*ground, kSkipGameObject));

    const Vector3f boxAt{0, 3, 0};
    auto* box = Make<BoxCollider>();
    AppendSceneFuzzRecord(scene, kPhysicsFuzzBoxCollider, &boxAt, WriteSceneFuzzFields(*box, kSkipGameObject));
    auto* body = Make<Rigidbody>();
    body->SetMass(2.0f);
    AppendSceneFuzzRecord(scene, kPhysicsFuzzRigidbody, &boxAt, WriteSceneFuzzFields(*body, kSkipGameObject));

    const Vector3f ballAt{2, 5, 0};
    auto* sphere = Make<SphereCollider>();
    sphere->SetRadius(0.25f);
    AppendSceneFuzzRecord(scene, kPhysicsFuzzSphereCollider, &ballAt, WriteSceneFuzzFields(*sphere, kSkipGameObject));
    auto* material = Make<PhysicMaterial>();
    // Reset comes before the setters, so that it cannot undo them.
    material->Reset();
    material->SetBouncyness(0.9f);
    material->SetBounceCombine(kPhysicsCombineMaximum);
    // Has to stay between the sphere's record and the capsule's: after the capsule, the reader
    // would give the material to the capsule instead.
    AppendSceneFuzzRecord(scene, kPhysicsFuzzMaterial, nullptr, WriteSceneFuzzFields(*material, 0));

    const Vector3f capsuleAt{-2, 2, 0};
    auto* capsule = Make<CapsuleCollider>();
    capsule->SetDirection(0);
    AppendSceneFuzzRecord(scene, kPhysicsFuzzCapsuleCollider, &capsuleAt, WriteSceneFuzzFields(*capsule, kSkipGameObject));
    auto* force = Make<ConstantForce>();
    force->m_Force = Vector3f{1, 5, 0};
    AppendSceneFuzzRecord(scene, kPhysicsFuzzConstantForce, &capsuleAt, WriteSceneFuzzFields(*force, kSkipGameObject));

    // One unit above the ground's top face and well inside its extent of -10 to 10 in x and z.
    const Vector3f probeAt{0, 1, 2};
    auto* probe = Make<RaycastCollider>();
    probe->SetIsTrigger(true);
    AppendSceneFuzzRecord(scene, kPhysicsFuzzRaycastCollider, &probeAt, WriteSceneFuzzFields(*probe, kSkipGameObject));

    const std::string path = std::string(argv[1]) + "/scene.bin";
    // Binary mode keeps bytes that happen to look like line ends unchanged on platforms that
    // translate them.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 1;
    std::fwrite(scene.data(), 1, scene.size(), file);
    std::fclose(file);
    return 0;
}
