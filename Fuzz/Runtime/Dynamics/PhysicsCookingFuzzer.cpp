// Feeds a cooked-mesh stream to both of the kit's mesh creations (convex and triangle
// mesh), then releases whatever they made.
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
class SilentOutput final : public PhysicsOutputStream
{
public:
    void ReportError(int, const char*, const char*, int) override {}
    void Print(const char*) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentOutput output;
    static std::unique_ptr<PhysicsSDK> sdk = CreateBulletPhysicsSDK(output);
    static std::unique_ptr<PhysicsMeshKit> cooking = CreateBulletPhysicsMeshKit(output);
    PhysicsMeshKit* kit = cooking.get();
    if (kit == nullptr || size > 1u << 20)
        return 0;
    // A copy of exactly the input, so that reads past it are caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    {
        PhysicsMemoryStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (PhysicsConvexMesh* mesh = kit->CreateConvexMesh(stream))
            kit->ReleaseConvexMesh(mesh);
    }
    {
        PhysicsMemoryStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (PhysicsTriangleMesh* mesh = kit->CreateTriangleMesh(stream))
            kit->ReleaseTriangleMesh(mesh);
    }
    return 0;
}
