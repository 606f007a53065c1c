#include "Tools/DataWriter/Mesh/PrimitiveShapes.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace
{
constexpr int kSegments = 24;
constexpr int kRings = 16;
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
// crossed with it, times w, run the way the second one grows.
void AddBoxFace(MeshArrays& arrays, const BoxFace& face, float half, float offset, bool swapUV = false)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const std::uint32_t base = static_cast<std::uint32_t>(arrays.vertices.size());
    const Vector3f& alongU = swapUV ? face.v : face.u;
    const Vector3f& alongV = swapUV ? face.u : face.v;
    const float handedness = Dot(CrossProduct(face.normal, alongU), alongV) < 0.0f ? -1.0f : 1.0f;
    for (const auto& corner : corners)
    {
        const Vector2f uv{(corner[0] + 1) * 0.5f, (corner[1] + 1) * 0.5f};
        AddVertex(arrays, face.normal * offset + face.u * (corner[0] * half) + face.v * (corner[1] * half),
                  face.normal, swapUV ? Vector2f{uv.y, uv.x} : uv);
        arrays.tangents.push_back({alongU.x, alongU.y, alongU.z, handedness});
    }
    std::vector<std::uint32_t>& indices = arrays.subMeshes[0];
    for (std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
        indices.push_back(base + index);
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
} // namespace

bool PrimitiveArrays(const nlohmann::ordered_json& description, MeshArrays& arrays, std::string& error)
{
    const std::string kind = description["primitive"].get<std::string>();
    const float half = description.value("size", 1.0f) * 0.5f;
    arrays.subMeshes.resize(1);
    arrays.strips.assign(1, false);
    if (kind == "cube")
        for (const BoxFace& face : kCubeFaces)
            AddBoxFace(arrays, face, half, half);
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
    else
    {
        error = "unknown primitive \"" + kind + "\" (cube, quad, sphere, capsule, cylinder or plane)";
        return false;
    }
    return true;
}
