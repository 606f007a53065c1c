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
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/VectorCache.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::vector<std::uint8_t> Write(Object& object, int flags)
{
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BinaryWrite writer(flags);
    writer.GetCachedWriter().Init(cache, 0);
    object.VirtualTransfer(writer);
    writer.GetCachedWriter().End();
    return bytes;
}

void AddRecord(std::vector<std::uint8_t>& input, PhysicsFuzzRecordKind kind, const Vector3f* position,
               const std::vector<std::uint8_t>& fields)
{
    std::vector<std::uint8_t> bytes;
    if (position != nullptr)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(position);
        bytes.insert(bytes.end(), raw, raw + sizeof(Vector3f));
    }
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    input.push_back(kind);
    input.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
    input.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    input.insert(input.end(), bytes.begin(), bytes.end());
}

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
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    InitializeAllClasses();
    InitializeMessageHandlers();
    // Components are written without their game object, as the fuzzer reads them.
    constexpr int kSkipGameObject = 0x2;

    std::vector<std::uint8_t> scene;
    auto* manager = Make<PhysicsManager>();
    manager->SetGravity(Vector3f{0, -20, 0});
    manager->SetBounceThreshold(1.0f);
    AddRecord(scene, kPhysicsFuzzManager, nullptr, Write(*manager, 0));

    const Vector3f groundAt{0, -0.5f, 0};
    auto* ground = Make<BoxCollider>();
    ground->SetSize(Vector3f{20, 1, 20});
    AddRecord(scene, kPhysicsFuzzBoxCollider, &groundAt, Write(*ground, kSkipGameObject));

    const Vector3f boxAt{0, 3, 0};
    auto* box = Make<BoxCollider>();
    AddRecord(scene, kPhysicsFuzzBoxCollider, &boxAt, Write(*box, kSkipGameObject));
    auto* body = Make<Rigidbody>();
    body->SetMass(2.0f);
    AddRecord(scene, kPhysicsFuzzRigidbody, &boxAt, Write(*body, kSkipGameObject));

    const Vector3f ballAt{2, 5, 0};
    auto* sphere = Make<SphereCollider>();
    sphere->SetRadius(0.25f);
    AddRecord(scene, kPhysicsFuzzSphereCollider, &ballAt, Write(*sphere, kSkipGameObject));
    auto* material = Make<PhysicMaterial>();
    material->Reset();
    material->SetBouncyness(0.9f);
    material->SetBounceCombine(kPhysicsCombineMaximum);
    AddRecord(scene, kPhysicsFuzzMaterial, nullptr, Write(*material, 0));

    const Vector3f capsuleAt{-2, 2, 0};
    auto* capsule = Make<CapsuleCollider>();
    capsule->SetDirection(0);
    AddRecord(scene, kPhysicsFuzzCapsuleCollider, &capsuleAt, Write(*capsule, kSkipGameObject));
    auto* force = Make<ConstantForce>();
    force->m_Force = Vector3f{1, 5, 0};
    AddRecord(scene, kPhysicsFuzzConstantForce, &capsuleAt, Write(*force, kSkipGameObject));

    const Vector3f probeAt{0, 1, 2};
    auto* probe = Make<RaycastCollider>();
    probe->SetIsTrigger(true);
    AddRecord(scene, kPhysicsFuzzRaycastCollider, &probeAt, Write(*probe, kSkipGameObject));

    const std::string path = std::string(argv[1]) + "/scene.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 1;
    std::fwrite(scene.data(), 1, scene.size(), file);
    std::fclose(file);
    return 0;
}
