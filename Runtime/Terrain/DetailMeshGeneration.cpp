// One patch's details of one render mode as a single mesh: each cell places as many copies
// of each prototype as its density says, at seeded random spots inside the cell, coloured by
// noise between the dry and healthy colours and lit by the terrain's lightmap.

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kDetailMeshHideFlags = 13;

// The placement generator, reseeded per cell so a patch always gets the same details.
class PlacementRandom
{
public:
    explicit PlacementRandom(std::uint32_t seed) : m_State(seed) {}
    float Fraction()
    {
        // Unsigned arithmetic, so the state wraps round at 32 bits by rule rather than
        // overflowing.
        m_State = m_State * 214013u + 2531011u;
        // Takes 15 bits from the upper half, as the low bits of such a generator repeat after
        // short periods. A seed of 0 gives state 2531011, then 38, then about 0.00116. The result
        // runs from 0 to about 1, with 1 not ruled out.
        const std::uint32_t value = (m_State >> 16) & 0x7FFFu;
        return static_cast<float>(value) * (1.0f / 32767.0f);
    }

private:
    std::uint32_t m_State;
};

float Mix(float a, float b, float t)
{
    // t is not clamped: outside [0, 1] the result goes past a or b, so Mix(2, 4, 1.5) is 5.
    return a + (b - a) * t;
}

// Clamped to [0, 1] and rounded to 0 … 255; a NaN (from a prototype's colours or lightmap
// factor) gives 0, as a value below the range does.
std::uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // Adding 0.5 before the cast cuts off the fraction makes it round: 0.5 gives 128. The min
    // keeps large values within a byte.
    return static_cast<std::uint8_t>(std::min(value, 1.0f) * 255.0f + 0.5f);
}

ColorRGBA32 MultiplyColorRGBA32(const ColorRGBA32& a, const ColorRGBA32& b)
{
    // 255 acts as 1 here, so a white factor changes nothing; 128 times 128 gives 64. The products
    // are ints and cannot overflow a byte before the division.
    return {static_cast<std::uint8_t>(a.r * b.r / 255), static_cast<std::uint8_t>(a.g * b.g / 255),
            static_cast<std::uint8_t>(a.b * b.b / 255), static_cast<std::uint8_t>(a.a * b.a / 255)};
}

// The lightmap pixels around one patch, read once and sampled bilinearly in lightmap pixels
// relative to the window's corner.
struct LightmapWindow
{
    // The corner is kept after clamping to the texture, and callers subtract it from lightmap
    // coordinates before sampling.
    int x0 = 0, z0 = 0, width = 0, height = 0;
    std::vector<ColorRGBAf> pixels;

    bool Read(const Texture2D& lightmap, int px, int py, int N)
    {
        const int W = lightmap.GetDataWidth();
        const int H = lightmap.GetDataHeight();
        const float n = static_cast<float>(N);
        // The window takes a margin for the bilinear neighbours. For a lightmap 512 wide, 16
        // patches and px = 4, x0 is 128 - 1 = 127 and the width is 160 - 127 + 2 = 35, so the
        // patch's own pixels 128 to 159 have one before them and two after.
        x0 = static_cast<int>(static_cast<float>(px) / n * static_cast<float>(W) - 1.0f);
        z0 = static_cast<int>(static_cast<float>(py) / n * static_cast<float>(H) - 1.0f);
        width = static_cast<int>(static_cast<float>(W) * static_cast<float>(px + 1) / n - static_cast<float>(x0) + 2.0f);
        height = static_cast<int>(static_cast<float>(H) * static_cast<float>(py + 1) / n - static_cast<float>(z0) + 2.0f);
        // The corner must be clamped before the sizes, which are limited by what remains to its
        // right and above. The last patch of that example starts at 479, and its width of 35 is
        // cut to 512 - 479 = 33.
        x0 = std::max(x0, 0);
        z0 = std::max(z0, 0);
        width = std::min(width, W - x0);
        height = std::min(height, H - z0);
        // Nothing to read, as with a lightmap of no size; the caller then colours the details as
        // if there were no lightmap.
        if (width <= 0 || height <= 0)
            return false;
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return lightmap.GetPixels(x0, z0, width, height, 0, pixels.data(), 0);
    }

    ColorRGBAf Texel(int x, int z) const
    {
        // Outside the window the border pixel repeats. Needs a window that Read filled, since an
        // empty one has no pixel to clamp to.
        x = std::clamp(x, 0, width - 1);
        z = std::clamp(z, 0, height - 1);
        return pixels[static_cast<std::size_t>(z) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }

    ColorRGBAf Sample(float u, float v) const
    {
        // Floor rather than a plain cast, which would round negative values towards 0 and give a
        // negative weight. A u of 2.25 blends texels 2 and 3 with a weight of 0.25 for the second.
        const float fu = std::floor(u);
        const float fv = std::floor(v);
        const float tu = u - fu;
        const float tv = v - fv;
        const int iu = static_cast<int>(fu);
        const int iv = static_cast<int>(fv);
        const ColorRGBAf a = Texel(iu, iv), b = Texel(iu + 1, iv), c = Texel(iu, iv + 1), d = Texel(iu + 1, iv + 1);
        const auto mix = [&](float pa, float pb, float pc, float pd) {
            return Mix(Mix(pa, pb, tu), Mix(pc, pd, tu), tv);
        };
        return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
    }
};
} // namespace

// Goes over the patch's layers twice: first to count what fits in the vertex budget, then to fill
// arrays reserved to that size. Both passes choose layers through slotMesh and apply the same
// budget, so they must be changed together. The mesh object is created only at the end, so the
// early returns leave none behind.
Mesh* DetailDatabase::GenerateMesh(int px, int py, const Vector3f& size, bool useLightmap, int renderMode)
{
    const DetailPatch* patch = FindPatch(px, py);
    if (patch == nullptr || renderMode < kDetailBillboard || renderMode > kDetailMeshGrass)
        return nullptr;
    const int N = m_PatchCount;
    const int S = m_PatchSamples;
    const std::size_t cellsPerSlot = static_cast<std::size_t>(S) * static_cast<std::size_t>(S);

    // The prototype instance mesh of a slot when it draws in this mode, else null.
    const auto slotMesh = [&](std::size_t slot) -> const DetailPrototypeMesh* {
        const std::size_t layer = patch->layerIndices[slot];
        // The layer is compared with both lists because prototypes can be edited before their
        // meshes are rebuilt. A mesh without vertices is refused here, which also keeps the
        // divisions by the vertex count below from dividing by zero.
        if (layer >= m_DetailPrototypes.size() || layer >= m_PrototypeMeshes.size() ||
            m_DetailPrototypes[layer].renderMode != renderMode || m_PrototypeMeshes[layer].vertices.empty() ||
            patch->numberOfObjects.size() < (slot + 1) * cellsPerSlot)
            return nullptr;
        return &m_PrototypeMeshes[layer];
    };

    // Counting: the arrays are sized exactly, within the vertex budget.
    std::size_t vertexCount = 0;
    std::size_t indexCount = 0;
    for (std::size_t slot = 0; slot < patch->layerIndices.size(); ++slot)
    {
        const DetailPrototypeMesh* mesh = slotMesh(slot);
        if (mesh == nullptr)
            continue;
        const std::uint8_t* densities = patch->numberOfObjects.data() + slot * cellsPerSlot;
        std::size_t total = 0;
        for (std::size_t cell = 0; cell < cellsPerSlot; ++cell)
            total += densities[cell];
        // Room is in whole instances, so none is cut in half: four-vertex quads fit 50000 / 4 =
        // 12500 times. The subtraction cannot go below 0, because no slot adds more than the room
        // left.
        const std::size_t room = (kMaximumMeshVertices - vertexCount) / mesh->vertices.size();
        const std::size_t instances = std::min(total, room);
        vertexCount += instances * mesh->vertices.size();
        indexCount += instances * mesh->triangles.size();
    }
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;

    LightmapWindow window;
    bool lit = false;
    if (useLightmap)
        if (Texture2D* lightmap = m_Owner->GetLightmap())
            lit = window.Read(*lightmap, px, py, N);
    // These sizes turn a terrain fraction into lightmap pixels, and are needed only when the
    // window was read.
    const float W = lit ? static_cast<float>(m_Owner->GetLightmap()->GetDataWidth()) : 0.0f;
    const float H = lit ? static_cast<float>(m_Owner->GetLightmap()->GetDataHeight()) : 0.0f;
    // The middle light level is 0.5, so doubling makes it full brightness for kDetailMeshLit,
    // while the other modes keep half.
    const float f = renderMode == kDetailMeshLit ? 2.0f : 1.0f;

    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uvs;
    std::vector<Vector2f> corners;
    std::vector<Vector3f> normals;
    std::vector<std::uint16_t> indices;
    positions.reserve(vertexCount);
    colors.reserve(vertexCount);
    uvs.reserve(vertexCount);
    if (renderMode == kDetailBillboard)
        corners.reserve(vertexCount);
    if (renderMode == kDetailMeshLit)
        normals.reserve(vertexCount);
    indices.reserve(indexCount);

    const Heightmap& heightmap = m_Owner->GetHeightmap();
    // The terrain's side counts as 1 here: 16 patches of 8 samples make each cell 1 / 128.
    const float cellSize = 1.0f / static_cast<float>(N * S);
    for (std::size_t slot = 0; slot < patch->layerIndices.size(); ++slot)
    {
        const DetailPrototypeMesh* mesh = slotMesh(slot);
        if (mesh == nullptr)
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[patch->layerIndices[slot]];
        const std::size_t V = mesh->vertices.size();
        const std::uint8_t* densities = patch->numberOfObjects.data() + slot * cellsPerSlot;
        for (int y = 0; y < S; ++y)
        {
            for (int x = 0; x < S; ++x)
            {
                // The room shrinks as vertices are added, so once the budget runs short it is the
                // later cells and layers that lose their details.
                const std::size_t room = (kMaximumMeshVertices - positions.size()) / V;
                const std::size_t count = std::min<std::size_t>(densities[y * S + x], room);
                // The patch number times 1013 plus the cell's number in the patch. For N = 16, S =
                // 8, patch (1, 2), slot 0 and cell x = 5, y = 3 this is 18 * 1013 + 29 = 18263. It
                // uses the slot, not the layer, so the order in which a patch lists its layers
                // also affects the placement.
                const std::uint32_t seed = (static_cast<std::uint32_t>(px) * static_cast<std::uint32_t>(N) +
                                            static_cast<std::uint32_t>(py)) * 1013u +
                                           (static_cast<std::uint32_t>(slot) * static_cast<std::uint32_t>(S) +
                                            static_cast<std::uint32_t>(y)) * static_cast<std::uint32_t>(S) +
                                           static_cast<std::uint32_t>(x);
                PlacementRandom random(seed);
                for (std::size_t instance = 0; instance < count; ++instance)
                {
                    // The draws come in a fixed order: x, z and, for the modes that are not
                    // billboards, the angle. Adding or swapping one would move the details of
                    // existing terrains.
                    const float xn = static_cast<float>(px) / static_cast<float>(N) + static_cast<float>(x) * cellSize +
                                     random.Fraction() * cellSize;
                    const float zn = static_cast<float>(py) / static_cast<float>(N) + static_cast<float>(y) * cellSize +
                                     random.Fraction() * cellSize;
                    const Vector3f position{size.x * xn, heightmap.GetInterpolatedHeight(xn, zn), size.z * zn};

                    // Takes noise from -0.69 to 0.793 onto 0 to 1; noise of 0 gives about 0.465.
                    // The one t sets colour, width and height, so a detail near the healthy colour
                    // is also near its maximum size.
                    const float t = (PerlinNoise(position.x * prototype.noiseSpread, position.z * prototype.noiseSpread) + 0.69f) /
                                    1.483f;
                    ColorRGBAf color{Mix(prototype.dryColor.r, prototype.healthyColor.r, t),
                                     Mix(prototype.dryColor.g, prototype.healthyColor.g, t),
                                     Mix(prototype.dryColor.b, prototype.healthyColor.b, t),
                                     renderMode == kDetailMeshGrass ? 1.0f : 0.0f};
                    if (lit)
                    {
                        // xn times W is a pixel of the whole lightmap, and subtracting x0 makes it
                        // relative to the window: 512 * 0.265625 = 136, less 127, is 9.
                        ColorRGBAf light = window.Sample(W * xn - static_cast<float>(window.x0),
                                                         H * zn - static_cast<float>(window.z0));
                        // The weights add up to 1, so light that is already grey keeps its level.
                        if (prototype.grayscaleLighting != 0)
                            light.r = light.g = light.b = 0.3f * light.r + 0.59f * light.g + 0.11f * light.b;
                        const float factor = prototype.lightmapFactor;
                        // A factor of 0 gives 0.5, the same level as the branch without a
                        // lightmap, and 1 gives the lightmap's own colour.
                        light = {Mix(0.5f, light.r, factor), Mix(0.5f, light.g, factor), Mix(0.5f, light.b, factor),
                                 Mix(1.0f, light.a, factor)};
                        color.r *= light.r * f;
                        color.g *= light.g * f;
                        color.b *= light.b * f;
                    }
                    else
                    {
                        color.r *= 0.5f * f;
                        color.g *= 0.5f * f;
                        color.b *= 0.5f * f;
                    }
                    const ColorRGBA32 instanceColor{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
                    const float width = Mix(prototype.minWidth, prototype.maxWidth, t);
                    const float height = Mix(prototype.minHeight, prototype.maxHeight, t);

                    // Taken before this instance's vertices are added, as its triangles count from
                    // here. The budget of 50000 keeps it within 16 bits.
                    const auto firstVertex = static_cast<std::uint16_t>(positions.size());
                    if (renderMode == kDetailBillboard)
                    {
                        static const float kCornerX[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
                        static const float kCornerY[4] = {0.0f, 1.0f, 1.0f, 0.0f};
                        for (std::size_t v = 0; v < V; ++v)
                        {
                            // A billboard's vertices all sit at the root point, and their offsets
                            // from it go out separately as the second UV set. The offsets run from
                            // 0 up to height, so the quad stands on its root. Vertices past the
                            // fourth get a zero offset, which keeps corners as long as positions.
                            positions.push_back(position);
                            corners.push_back(v < 4 ? Vector2f{kCornerX[v] * width, kCornerY[v] * height} : Vector2f{0.0f, 0.0f});
                        }
                    }
                    else
                    {
                        const float angle = random.Fraction() * 6.283185f;
                        // A turn about the vertical axis; a quaternion takes half the angle, so a
                        // quarter turn gives about (0, 0.707, 0, 0.707).
                        const Quaternionf rotation{0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f)};
                        Matrix4x4f transform;
                        // Width scales both x and z, and height only y. The normals below take the
                        // rotation alone, so their length stays the same.
                        transform.SetTRS(position, rotation, Vector3f{width, height, width});
                        for (const Vector3f& vertex : mesh->vertices)
                            positions.push_back(transform.MultiplyPoint3(vertex));
                        if (renderMode == kDetailMeshLit)
                            for (const Vector3f& normal : mesh->normals)
                                normals.push_back(RotateVectorByQuat(rotation, normal));
                    }
                    uvs.insert(uvs.end(), mesh->uvs.begin(), mesh->uvs.end());
                    for (const ColorRGBA32& vertexColor : mesh->colors)
                        colors.push_back(MultiplyColorRGBA32(vertexColor, instanceColor));
                    // Indices of the prototype mesh start at 0, so each is moved on by the
                    // instance's first vertex: 2 becomes 10 when 8 vertices came before.
                    for (std::uint16_t index : mesh->triangles)
                        indices.push_back(static_cast<std::uint16_t>(index + firstVertex));
                }
            }
        }
    }

    Mesh* result = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    result->SetHideFlags(kDetailMeshHideFlags);
    result->Clear();
    // One count serves each vertex array passed below, so a prototype mesh must have as many uvs
    // and colours as vertices, and as many normals when it is drawn as kDetailMeshLit.
    const int n = static_cast<int>(positions.size());
    result->SetVertices(positions.data(), n);
    result->SetColors32(colors.data(), n);
    if (renderMode == kDetailMeshLit)
        result->SetNormals(normals.data(), n);
    result->SetUV(uvs.data(), n);
    if (renderMode == kDetailBillboard)
        result->SetUV1(corners.data(), n);
    result->SetTriangles16(indices.data(), static_cast<int>(indices.size()), 0, false);
    return result;
}
