#include "Runtime/Dynamics/bullet/BulletMeshes.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr std::uint32_t kCookedHeaderBytes = 5 * 4;
constexpr std::uint32_t kPointBytes = 3 * sizeof(float);
constexpr std::uint32_t kTriangleBytes = 3 * sizeof(std::uint32_t);
constexpr std::uint32_t kKnownFlags = kPhysicsFlipNormals | kPhysicsComputeConvex;
// Bullet's usual margin; a hull is pulled in by it (at most a quarter of the distance from
// its centre to its nearest face) so that hull plus margin is the hull itself.
constexpr float kConvexMargin = 0.04f;
constexpr float kConvexShrinkClamp = 0.25f;
// Triangles and hulls thinner than this are taken as flat.
constexpr float kDegenerateArea = 1e-12f;

bool IsFinite(const btVector3& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

btVector3 PointAt(const PhysicsConvexMeshDescription& d, std::uint32_t i)
{
    float xyz[3];
    std::memcpy(xyz, static_cast<const std::uint8_t*>(d.points) + static_cast<std::size_t>(i) * d.pointStrideBytes,
                sizeof xyz);
    return btVector3(xyz[0], xyz[1], xyz[2]);
}

void TriangleAt(const PhysicsConvexMeshDescription& d, std::uint32_t i, std::uint32_t out[3])
{
    std::memcpy(out, static_cast<const std::uint8_t*>(d.triangles) + static_cast<std::size_t>(i) * d.triangleStrideBytes,
                3 * sizeof(std::uint32_t));
}

// What a stream holds once its header, counts and arrays were checked.
struct CookedMesh
{
    std::uint32_t flags = 0;
    std::vector<btVector3> points;
    std::vector<std::uint32_t> indices;
};

} // namespace

void BulletMeshKit::Error(const char* message)
{
    m_Output.ReportError(0, message, "", 0);
}

bool BulletMeshKit::Cook(std::uint32_t kind, const PhysicsConvexMeshDescription& d, PhysicsMemoryStream& stream)
{
    if (d.pointCount == 0 || d.points == nullptr || d.pointStrideBytes < kPointBytes)
    {
        Error("Cooking a physics mesh failed: it has no points.");
        return false;
    }
    if (d.triangleCount > 0 && (d.triangles == nullptr || d.triangleStrideBytes < kTriangleBytes))
    {
        Error("Cooking a physics mesh failed: its triangles are not readable.");
        return false;
    }
    if (kind == kCookedTriangleKind && d.triangleCount == 0)
    {
        Error("Cooking a physics mesh failed: it has no triangles.");
        return false;
    }
    for (std::uint32_t i = 0; i < d.pointCount; ++i)
        if (!IsFinite(PointAt(d, i)))
        {
            Error("Cooking a physics mesh failed: a point is infinite or NaN.");
            return false;
        }
    for (std::uint32_t i = 0; i < d.triangleCount; ++i)
    {
        std::uint32_t t[3];
        TriangleAt(d, i, t);
        if (t[0] >= d.pointCount || t[1] >= d.pointCount || t[2] >= d.pointCount)
        {
            Error("Cooking a physics mesh failed: a triangle refers to a point it does not have.");
            return false;
        }
    }

    // The whole mesh goes into the stream in one store: the stream grows by only 4096 bytes
    // for each small store, which would copy a large mesh over and over.
    const std::uint64_t size = kCookedHeaderBytes + static_cast<std::uint64_t>(d.pointCount) * kPointBytes +
                               static_cast<std::uint64_t>(d.triangleCount) * kTriangleBytes;
    bool stored = size <= std::numeric_limits<std::uint32_t>::max();
    if (stored)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        std::uint8_t* out = bytes.data();
        const auto put = [&out](const void* data, std::size_t n) {
            std::memcpy(out, data, n);
            out += n;
        };
        const std::uint32_t header[] = {kCookedMeshMagic, kind, d.flags & kKnownFlags, d.pointCount, d.triangleCount};
        for (std::uint32_t value : header)
            put(&value, sizeof value);
        for (std::uint32_t i = 0; i < d.pointCount; ++i)
        {
            const btVector3 p = PointAt(d, i);
            const float xyz[3] = {p.x(), p.y(), p.z()};
            put(xyz, sizeof xyz);
        }
        for (std::uint32_t i = 0; i < d.triangleCount; ++i)
        {
            std::uint32_t t[3];
            TriangleAt(d, i, t);
            put(t, sizeof t);
        }
        stored = stream.StoreBuffer(bytes.data(), static_cast<std::uint32_t>(size));
    }
    if (!stored)
        Error("Cooking a physics mesh failed: out of memory.");
    return stored;
}

bool BulletMeshKit::CookConvexMesh(const PhysicsConvexMeshDescription& description, PhysicsMemoryStream& stream)
{
    return Cook(kCookedConvexKind, description, stream);
}

bool BulletMeshKit::CookTriangleMesh(const PhysicsTriangleMeshDescription& description, PhysicsMemoryStream& stream)
{
    return Cook(kCookedTriangleKind, description, stream);
}

namespace
{

// Reads a cooked mesh of the kind, checking every count against the bytes left and every
// index against the point count; null message on success.
const char* ReadCooked(PhysicsMemoryStream& stream, std::uint32_t kind, CookedMesh& mesh)
{
    if (stream.GetBytesLeft() < kCookedHeaderBytes || stream.ReadDword() != kCookedMeshMagic)
        return "Creating a physics mesh failed: the cooked data is not a physics mesh.";
    if (stream.ReadDword() != kind)
        return "Creating a physics mesh failed: the cooked data is of the other kind.";
    mesh.flags = stream.ReadDword();
    const std::uint32_t pointCount = stream.ReadDword();
    const std::uint32_t triangleCount = stream.ReadDword();
    if ((mesh.flags & ~kKnownFlags) != 0)
        return "Creating a physics mesh failed: the cooked data has unknown flags.";
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(pointCount) * kPointBytes + static_cast<std::uint64_t>(triangleCount) * kTriangleBytes;
    if (pointCount == 0 || bytes > stream.GetBytesLeft())
        return "Creating a physics mesh failed: the cooked data is cut short.";

    mesh.points.resize(pointCount);
    for (btVector3& p : mesh.points)
    {
        float xyz[3];
        stream.ReadBuffer(xyz, sizeof xyz);
        p.setValue(xyz[0], xyz[1], xyz[2]);
        if (!IsFinite(p))
            return "Creating a physics mesh failed: a point is infinite or NaN.";
    }
    mesh.indices.resize(static_cast<std::size_t>(triangleCount) * 3);
    if (!mesh.indices.empty())
        stream.ReadBuffer(mesh.indices.data(), static_cast<std::uint32_t>(mesh.indices.size() * 4));
    for (std::uint32_t index : mesh.indices)
        if (index >= pointCount)
            return "Creating a physics mesh failed: a triangle refers to a point it does not have.";
    return nullptr;
}

} // namespace

PhysicsConvexMesh* BulletMeshKit::CreateConvexMesh(PhysicsMemoryStream& stream)
{
    CookedMesh cooked;
    if (const char* error = ReadCooked(stream, kCookedConvexKind, cooked))
    {
        Error(error);
        return nullptr;
    }
    // Without the hull flag the hull of the triangles' points; with it, of all points.
    std::vector<btVector3> source;
    if ((cooked.flags & kPhysicsComputeConvex) != 0 || cooked.indices.empty())
        source = cooked.points;
    else
        for (std::uint32_t index : cooked.indices)
            source.push_back(cooked.points[index]);

    const int count = static_cast<int>(source.size());
    btConvexHullComputer hull;
    float shrunk = hull.compute(&source[0].x(), sizeof(btVector3), count, kConvexMargin, kConvexShrinkClamp);
    if (shrunk < 0.0f || hull.vertices.size() < 4)
    {
        // Flat point sets have no inside to pull in: their hull stands as it is.
        shrunk = 0.0f;
        hull.compute(&source[0].x(), sizeof(btVector3), count, 0.0f, 0.0f);
    }
    if (hull.vertices.size() < 3)
    {
        Error("Creating a physics mesh failed: the convex hull of points on a line or at one place has no area.");
        return nullptr;
    }
    auto mesh = std::make_unique<PhysicsConvexMesh>();
    mesh->hullPoints.assign(&hull.vertices[0], &hull.vertices[0] + hull.vertices.size());
    // A flat hull keeps a small margin so that it still collides.
    mesh->margin = shrunk > 0.0f ? shrunk : kConvexMargin;
    return mesh.release();
}

PhysicsTriangleMesh* BulletMeshKit::CreateTriangleMesh(PhysicsMemoryStream& stream)
{
    CookedMesh cooked;
    if (const char* error = ReadCooked(stream, kCookedTriangleKind, cooked))
    {
        Error(error);
        return nullptr;
    }
    const bool flip = (cooked.flags & kPhysicsFlipNormals) != 0;
    auto mesh = std::make_unique<PhysicsTriangleMesh>();
    mesh->flipped = flip;
    mesh->points.reserve(cooked.points.size() * 3);
    mesh->indices.reserve(cooked.indices.size());
    mesh->sourceTriangles.reserve(cooked.indices.size() / 3);
    for (const btVector3& p : cooked.points)
        mesh->points.insert(mesh->points.end(), {p.x(), p.y(), p.z()});
    for (std::size_t i = 0; i + 2 < cooked.indices.size(); i += 3)
    {
        const std::uint32_t a = cooked.indices[i], b = cooked.indices[i + 1], c = cooked.indices[i + 2];
        const btVector3 normal = (cooked.points[b] - cooked.points[a]).cross(cooked.points[c] - cooked.points[a]);
        // Triangles without area would give rays and contacts no normal.
        if (normal.length2() <= kDegenerateArea)
            continue;
        mesh->indices.insert(mesh->indices.end(),
                             {static_cast<int>(a), static_cast<int>(flip ? c : b), static_cast<int>(flip ? b : c)});
        mesh->sourceTriangles.push_back(static_cast<std::uint32_t>(i / 3));
    }
    if (mesh->indices.empty())
    {
        Error("Creating a physics mesh failed: every triangle has zero area.");
        return nullptr;
    }
    mesh->arrays = std::make_unique<btTriangleIndexVertexArray>(
        mesh->GetTriangleCount(), mesh->indices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(cooked.points.size()), mesh->points.data(), static_cast<int>(3 * sizeof(btScalar)));
    mesh->tree = std::make_unique<btBvhTriangleMeshShape>(mesh->arrays.get(), true, true);
    // The bounds the tree measured, kept on the arrays: the static shapes made over the
    // same tree take them from there instead of walking every triangle again.
    btVector3 low, high;
    mesh->tree->getAabb(btTransform::getIdentity(), low, high);
    mesh->arrays->setPremadeAabb(low, high);
    return mesh.release();
}

void BulletMeshKit::ReleaseConvexMesh(PhysicsConvexMesh* mesh)
{
    delete mesh;
}

void BulletMeshKit::ReleaseTriangleMesh(PhysicsTriangleMesh* mesh)
{
    delete mesh;
}
