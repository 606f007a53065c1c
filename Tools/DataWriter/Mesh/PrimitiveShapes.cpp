#include "Tools/DataWriter/Mesh/PrimitiveShapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

namespace
{
constexpr int kSegments = 24;
constexpr int kRings = 16;
// Six faces of (cells + 1)² vertices stay within 16-bit indices.
constexpr int kMaxCubeCells = 64;
constexpr float kPi = std::numbers::pi_v<float>;

// One face of a box: its outward normal and two axes along it with u × v = normal, so
// that corners -u-v, u-v, u+v, -u+v run clockwise seen from outside (left-handed).
struct BoxFace
{
    Vector3f normal, u, v;
};

const BoxFace kCubeFaces[] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};
const BoxFace kQuadFace = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};

void AddVertex(MeshArrays& arrays, const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
{
    arrays.vertices.push_back(position);
    arrays.normals.push_back(normal);
    arrays.uv.push_back(uv);
}

// Adds the triangle wound so that it faces the way its vertex normals point; a triangle
// that collapses to a line (at a pole) is left out.
void AddTriangle(MeshArrays& arrays, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    const Vector3f& pa = arrays.vertices[a];
    const Vector3f face = CrossProduct(arrays.vertices[b] - pa, arrays.vertices[c] - pa);
    if (SquaredLength(face) < 1e-12f)
        return;
    const Vector3f outward = arrays.normals[a] + arrays.normals[b] + arrays.normals[c];
    std::vector<std::uint32_t>& indices = arrays.subMeshes[0];
    if (Dot(face, outward) >= 0.0f)
        indices.insert(indices.end(), {a, b, c});
    else
        indices.insert(indices.end(), {a, c, b});
}

// Quads between consecutive rows of `columns + 1` vertices starting at `first`.
void AddGrid(MeshArrays& arrays, std::uint32_t first, int rows, int columns)
{
    const std::uint32_t stride = static_cast<std::uint32_t>(columns + 1);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            const std::uint32_t a = first + static_cast<std::uint32_t>(row) * stride + static_cast<std::uint32_t>(column);
            const std::uint32_t b = a + 1, c = a + stride + 1, d = a + stride;
            AddTriangle(arrays, a, b, c);
            AddTriangle(arrays, a, c, d);
        }
}

// A box face's vertices carry tangents, so that normal-mapped shaders light them: the
// tangent runs the way the first texture coordinate grows, and its w makes the normal
// crossed with it, times w, run the way the second one grows. With more than one cell
// along each edge the face is a grid of cells × cells quads, so that lighting worked out
// at the vertices (a point light's attenuation) follows the face closely.
void AddBoxFace(MeshArrays& arrays, const BoxFace& face, float half, float offset, bool swapUV = false, int cells = 1)
{
    const std::uint32_t base = static_cast<std::uint32_t>(arrays.vertices.size());
    const Vector3f& alongU = swapUV ? face.v : face.u;
    const Vector3f& alongV = swapUV ? face.u : face.v;
    const float handedness = Dot(CrossProduct(face.normal, alongU), alongV) < 0.0f ? -1.0f : 1.0f;
    const auto add = [&](float a, float b) {
        const Vector2f uv{(a + 1) * 0.5f, (b + 1) * 0.5f};
        AddVertex(arrays, face.normal * offset + face.u * (a * half) + face.v * (b * half), face.normal,
                  swapUV ? Vector2f{uv.y, uv.x} : uv);
        arrays.tangents.push_back({alongU.x, alongU.y, alongU.z, handedness});
    };
    std::vector<std::uint32_t>& indices = arrays.subMeshes[0];
    if (cells <= 1)
    {
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
            add(corner[0], corner[1]);
        for (std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(base + index);
        return;
    }
    // Row j (along v) of cells + 1 vertices (along u); each cell wound as the single quad.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            add(2.0f * static_cast<float>(i) / static_cast<float>(cells) - 1.0f,
                2.0f * static_cast<float>(j) / static_cast<float>(cells) - 1.0f);
    const std::uint32_t stride = static_cast<std::uint32_t>(cells + 1);
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(cells); ++j)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(cells); ++i)
        {
            const std::uint32_t a = base + j * stride + i, b = a + 1, c = b + stride, d = a + stride;
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
}

Vector3f AroundY(float angle, float radius, float y)
{
    return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

// Rings of a sphere of radius 0.5 from the top pole (ring 0) down: the rings of the
// upper half lifted by `lift`, those of the lower half lowered by it. With a lift the
// equator appears twice, once in each half, and the band between is a cylinder's side.
void AddRoundShape(MeshArrays& arrays, float lift)
{
    const std::uint32_t first = static_cast<std::uint32_t>(arrays.vertices.size());
    int rows = 0;
    const float height = 1.0f + 2.0f * lift;
    for (int ring = 0; ring <= kRings; ++ring)
    {
        const float polar = kPi * static_cast<float>(ring) / kRings;
        const bool equator = ring == kRings / 2;
        for (int half = 0; half < (equator && lift > 0.0f ? 2 : 1); ++half)
        {
            const bool upper = ring < kRings / 2 || (equator && half == 0);
            const float shift = upper ? lift : -lift;
            for (int segment = 0; segment <= kSegments; ++segment)
            {
                const float azimuth = 2.0f * kPi * static_cast<float>(segment) / kSegments;
                const Vector3f normal = AroundY(azimuth, std::sin(polar), std::cos(polar));
                const Vector3f position = normal * 0.5f + Vector3f{0, shift, 0};
                AddVertex(arrays, position, normal,
                          {static_cast<float>(segment) / kSegments, position.y / height + 0.5f});
            }
            ++rows;
        }
    }
    AddGrid(arrays, first, rows - 1, kSegments);
}

// A flat disc of radius 0.5 at height y facing up or down.
void AddCap(MeshArrays& arrays, float y, float facing)
{
    const Vector3f normal{0, facing, 0};
    const std::uint32_t centre = static_cast<std::uint32_t>(arrays.vertices.size());
    AddVertex(arrays, {0, y, 0}, normal, {0.5f, 0.5f});
    for (int segment = 0; segment <= kSegments; ++segment)
    {
        const float azimuth = 2.0f * kPi * static_cast<float>(segment) / kSegments;
        AddVertex(arrays, AroundY(azimuth, 0.5f, y), normal,
                  {0.5f + 0.5f * std::cos(azimuth), 0.5f + 0.5f * std::sin(azimuth)});
    }
    for (int segment = 0; segment < kSegments; ++segment)
    {
        const std::uint32_t ring = centre + 1 + static_cast<std::uint32_t>(segment);
        AddTriangle(arrays, centre, ring, ring + 1);
    }
}

void AddCylinder(MeshArrays& arrays)
{
    const std::uint32_t first = static_cast<std::uint32_t>(arrays.vertices.size());
    for (float y : {1.0f, -1.0f})
        for (int segment = 0; segment <= kSegments; ++segment)
        {
            const float azimuth = 2.0f * kPi * static_cast<float>(segment) / kSegments;
            AddVertex(arrays, AroundY(azimuth, 0.5f, y), AroundY(azimuth, 1.0f, 0.0f),
                      {static_cast<float>(segment) / kSegments, y > 0.0f ? 1.0f : 0.0f});
        }
    AddGrid(arrays, first, 1, kSegments);
    AddCap(arrays, 1.0f, 1.0f);
    AddCap(arrays, -1.0f, -1.0f);
}

void AddPlane(MeshArrays& arrays)
{
    constexpr int kCells = 10;
    const std::uint32_t first = static_cast<std::uint32_t>(arrays.vertices.size());
    for (int row = 0; row <= kCells; ++row)
        for (int column = 0; column <= kCells; ++column)
        {
            const float u = static_cast<float>(column) / kCells, v = static_cast<float>(row) / kCells;
            AddVertex(arrays, {10.0f * u - 5.0f, 0.0f, 10.0f * v - 5.0f}, {0, 1, 0}, {u, v});
        }
    AddGrid(arrays, first, kCells, kCells);
}
// Bone k of the tube takes y in [k L, (k + 1) L); across joint j (at j L) the weight moves
// from bone j - 1 to bone j between j L - L/4 and j L + L/4.
BoneInfluence TubeInfluence(float y, float length, int segments)
{
    BoneInfluence influence;
    const float along = y / length;
    const int nearest = std::clamp(static_cast<int>(std::lround(along)), 1, std::max(1, segments - 1));
    const float t = std::clamp((along - (static_cast<float>(nearest) - 0.25f)) * 2.0f, 0.0f, 1.0f);
    if (segments < 2 || t <= 0.0f || t >= 1.0f)
    {
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = std::clamp(static_cast<int>(std::floor(along)), 0, segments - 1);
        return influence;
    }
    influence.weight[0] = 1.0f - t;
    influence.weight[1] = t;
    influence.boneIndex[0] = nearest - 1;
    influence.boneIndex[1] = nearest;
    return influence;
}

bool AddSkinnedTube(const nlohmann::ordered_json& description, MeshArrays& arrays, std::string& error)
{
    constexpr int kSides = 16;
    constexpr int kRingsPerSegment = 4;
    const int segments = description.value("segments", 4);
    const float length = description.value("segmentLength", 1.0f);
    const float radius = description.value("radius", 0.25f);
    if (segments < 1 || segments > 256 || !(length > 0.0f) || !(radius > 0.0f))
    {
        error = "a skinned tube has 1 to 256 segments and a positive length and radius";
        return false;
    }
    const int rings = segments * kRingsPerSegment + 1;
    const std::uint32_t first = static_cast<std::uint32_t>(arrays.vertices.size());
    for (int ring = 0; ring < rings; ++ring)
    {
        const float y = length * static_cast<float>(ring) / kRingsPerSegment;
        for (int side = 0; side <= kSides; ++side)
        {
            const float azimuth = 2.0f * kPi * static_cast<float>(side) / kSides;
            AddVertex(arrays, AroundY(azimuth, radius, y), AroundY(azimuth, 1.0f, 0.0f),
                      {static_cast<float>(side) / kSides, static_cast<float>(ring) / (rings - 1)});
            arrays.skin.push_back(TubeInfluence(y, length, segments));
        }
    }
    AddGrid(arrays, first, rings - 1, kSides);
    for (int bone = 0; bone < segments; ++bone)
    {
        Matrix4x4f bind;
        bind.SetTranslate(Vector3f{0.0f, -length * static_cast<float>(bone), 0.0f});
        arrays.bindPoses.push_back(bind);
    }
    return true;
}
} // namespace

bool PrimitiveArrays(const nlohmann::ordered_json& description, MeshArrays& arrays, std::string& error)
{
    const std::string kind = description["primitive"].get<std::string>();
    const float half = description.value("size", 1.0f) * 0.5f;
    arrays.subMeshes.resize(1);
    arrays.strips.assign(1, false);
    if (kind == "cube")
    {
        const int cells = description.value("cells", 1);
        if (cells < 1 || cells > kMaxCubeCells)
        {
            error = "a cube has 1 to " + std::to_string(kMaxCubeCells) + " \"cells\" along each edge";
            return false;
        }
        for (const BoxFace& face : kCubeFaces)
            AddBoxFace(arrays, face, half, half, false, cells);
    }
    else if (kind == "quad")
    {
        // The face's first axis is y: swapped, u runs along x and v along y, so a picture
        // on the quad reads upright from the side it faces.
        AddBoxFace(arrays, kQuadFace, half, 0.0f, true);
    }
    else if (kind == "sphere")
        AddRoundShape(arrays, 0.0f);
    else if (kind == "capsule")
        AddRoundShape(arrays, 0.5f);
    else if (kind == "cylinder")
        AddCylinder(arrays);
    else if (kind == "plane")
        AddPlane(arrays);
    else if (kind == "skinnedTube")
        return AddSkinnedTube(description, arrays, error);
    else
    {
        error = "unknown primitive \"" + kind + "\" (cube, quad, sphere, capsule, cylinder, plane or skinnedTube)";
        return false;
    }
    return true;
}
