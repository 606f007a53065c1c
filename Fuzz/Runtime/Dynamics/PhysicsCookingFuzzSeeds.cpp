// Writes the cooking fuzzer's seed inputs with the kit's own cooking: a cube's points as a
// hull, a two-triangle floor with flipped winding, and a single triangle given twice.
// Run by hand: PhysicsCookingFuzzSeeds <corpus folder>.
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Filters/Mesh/PhysicsMeshKit.h"
#include "Runtime/Math/Vector3.h"

#include <cstdio>
#include <string>

namespace
{
// Fills three mesh descriptions, cooks each into a memory stream of its own, and saves the streams
// only once all three have been cooked. Messages the SDK or kit reports through PrintingOutput go
// to stderr, and the chain in main turns a failed cook or save into exit code 1. The descriptions
// hold bare pointers to local arrays, so those arrays must outlive the cooking calls.
class PrintingOutput final : public PhysicsOutputStream
{
public:
    void ReportError(int, const char* message, const char*, int) override { std::fprintf(stderr, "%s\n", message); }
    void Print(const char*) override {}
};

bool Save(const std::string& path, const PhysicsMemoryStream& stream)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(stream.GetBuffer(), 1, stream.GetWritePosition(), file) == stream.GetWritePosition();
    // The close comes first in the condition so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Declared before the SDK and the kit so that it is destroyed after both of them.
    PrintingOutput output;
    std::unique_ptr<PhysicsSDK> sdk = CreateBulletPhysicsSDK(output);
    std::unique_ptr<PhysicsMeshKit> cooking = CreateBulletPhysicsMeshKit(output);
    PhysicsMeshKit& kit = *cooking;
    const std::string folder = argv[1];

    const Vector3f cube[] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    const std::uint32_t cubeTriangle[] = {0, 1, 2};
    PhysicsConvexMeshDescription hull;
    hull.pointCount = 8;
    hull.points = cube;
    hull.triangleCount = 1;
    hull.triangles = cubeTriangle;
    hull.flags = kPhysicsComputeConvex;
    PhysicsMemoryStream hullStream;

    const Vector3f floor[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Both triangles run the same way round: for 0, 2, 1 the edges (10, 0, 10) and (10, 0, 0) have
    // the cross product (0, 100, 0), and 0, 3, 2 gives the same.
    const std::uint32_t floorTriangles[] = {0, 2, 1, 0, 3, 2};
    PhysicsTriangleMeshDescription floorMesh;
    floorMesh.pointCount = 4;
    floorMesh.points = floor;
    floorMesh.triangleCount = 2;
    floorMesh.triangles = floorTriangles;
    floorMesh.flags = kPhysicsFlipNormals;
    PhysicsMemoryStream floorStream;

    const std::uint32_t twice[] = {0, 1, 2, 0, 1, 2};
    // The copy keeps the four points and the triangle count of 2, so the six indices below are
    // read as two equal triangles and point 3 goes unused.
    PhysicsTriangleMeshDescription lone = floorMesh;
    lone.triangles = twice;
    lone.flags = 0;
    PhysicsMemoryStream loneStream;

    // The first failure ends the chain: if the floor cannot be saved, the hull's file stays and
    // the lone triangle's is not written.
    const bool ok = kit.CookConvexMesh(hull, hullStream) && kit.CookTriangleMesh(floorMesh, floorStream) &&
                    kit.CookTriangleMesh(lone, loneStream) && Save(folder + "/cube-hull.bin", hullStream) &&
                    Save(folder + "/floor-flipped.bin", floorStream) && Save(folder + "/lone-triangle.bin", loneStream);
    return ok ? 0 : 1;
}
