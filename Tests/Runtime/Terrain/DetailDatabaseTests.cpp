// Detail densities written and read in blocks across patches, the prototypes' instance meshes
// and atlas, the tree lists' upkeep, and patch meshes checked against placements computed
// here from the placement rules: seeded per cell, noise-coloured, lit and budgeted.

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/Terrain/FormulaHeights.h"
#include "Tests/Runtime/Terrain/PrefabFixture.h"
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// TEST_F takes the fixture class name as the suite name, so the typedef lets these tests run on
// TerrainTest under a name of their own.
typedef TerrainTest DetailDatabaseTest;
// Pairs of a user's instance ID and the change value it was told, in order of arrival. The tests
// expect 2 after a prototype list is replaced and 4 after densities or tree instances change.
typedef std::vector<std::pair<int, int>> ChangeLog;

// Heights that vary over the terrain, so that a detail placed with the wrong x or z also gets a
// wrong y and fails the comparison.
HeightFormula Slope()
{
    HeightFormula formula;
    formula.terms = {{HeightTerm::kPlane, 0.1f, 0.3f, 0.2f, 1.0f}, {HeightTerm::kHill, 0.5f, 0.4f, 0.6f, 0.3f}};
    return formula;
}

// A terrain of 33 x 33 heights over 64 x 20 x 64 with 32 detail cells a side: 4 x 4 patches.
TerrainData* MakeDetailTerrain(DetailDatabaseTest& test, TerrainData* data)
{
    // The heightmap comes before the detail grid. With 33 heights a side the tests below rely on
    // cells 0 to 31 and patches 0 to 3 along each axis, each patch 8 x 8 cells.
    FillHeights(*data, 33, Vector3f{64.0f, 20.0f, 64.0f}, Slope());
    data->GetDetailDatabase().SetDetailResolution(32);
    (void)test;
    return data;
}

// Makes a registered texture of one flat colour and records its instance ID in owned. The calling
// test passes those IDs on to the fixture's m_Objects at its end, so the texture must stay alive
// through the whole test body.
Texture2D* MakeTexture(std::vector<int>& owned, int size, const ColorRGBA32& color)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    owned.push_back(texture->GetInstanceID());
    EXPECT_TRUE(texture->Resize(size, size, kTexFormatARGB32, true));
    // SetPixels takes float channels, so the bytes are scaled down first: 200 becomes about 0.784.
    // The array has to hold size * size entries because its length is passed along as the pixel
    // count.
    std::vector<ColorRGBAf> colors(static_cast<std::size_t>(size * size),
                                   ColorRGBAf{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f});
    texture->SetPixels(0, 0, size, size, static_cast<int>(colors.size()), colors.data(), 0, 0);
    texture->UpdateImageData();
    return texture;
}

// A prototype drawn as a textured quad. Minimum and maximum sizes differ, so the noise value shows
// in the geometry as well as in the colour: halfway between them gives a width of 1.0 and a height
// of 1.6. A null texture is allowed and is used for prototypes that should yield no mesh.
DetailPrototype QuadPrototype(Texture2D* texture, int renderMode)
{
    DetailPrototype prototype;
    prototype.prototypeTexture = PPtr<Texture2D>(texture);
    prototype.renderMode = renderMode;
    prototype.minWidth = 0.5f;
    prototype.maxWidth = 1.5f;
    prototype.minHeight = 0.8f;
    prototype.maxHeight = 2.4f;
    prototype.noiseSpread = 0.37f;
    return prototype;
}

// Every cell of the block gets value(x, y) for the block's own coordinates.
template <class Value>
std::vector<int> Block(int width, int height, Value value)
{
    // Filled row by row, so value(x, y) lands at index y * width + x, the order in which SetLayers
    // and GetLayer lay out their blocks.
    std::vector<int> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values.push_back(value(x, y));
    return values;
}

// --- Placement rules, restated for the reference ---------------------------------------

struct Reference
{
    // Vertices, colours and uvs run in parallel, four entries to a quad. Normals are filled in
    // mode 1 only and uv1 in mode 0 only; in the other modes they stay empty, and ExpectMeshEquals
    // checks the mesh for the same.
    std::vector<Vector3f> vertices;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<Vector2f> uv1;
    std::vector<std::uint32_t> indices;
};

float Fraction(std::uint32_t& state)
{
    // Advances the caller's state, so the order of the calls decides which value each use gets.
    // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on. Fifteen bits of the
    // state give a result from 0 to 1, both included: state 0 becomes 2531011, whose upper bits
    // are 38, giving about 0.00116.
    state = state * 214013u + 2531011u;
    return static_cast<float>((state >> 16) & 0x7FFFu) * (1.0f / 32767.0f);
}

std::uint8_t Byte(float value)
{
    // Clamping before the conversion keeps the result within a byte, and lround takes halves away
    // from zero: 0.5 gives 127.5 and so 128, while 1.2 gives 255.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The textured quad of one prototype in every mode, optionally lit by a lightmap read at
// its window (W x H texels, pixel(x, y) gives its colour).
template <class Lightmap>
Reference ReferenceMesh(const TerrainData& data, int px, int py, const std::vector<DetailPrototype>& prototypes,
                        const std::vector<Rectf>& rects, int mode, int W, int H, Lightmap pixel)
{
    // Builds the expected mesh by walking slots, then rows, then cells, then the objects of a
    // cell. Vertex and index order are compared directly, so this nesting must match the order in
    // which GenerateMesh emits its quads.
    const DetailDatabase& db = data.GetDetailDatabase();
    const int N = db.GetPatchCount();
    const int S = db.GetPatchSamples();
    // Patches are stored row by row, so in a grid of 4 patch (2, 1) is entry 6.
    const DetailPatch& patch = db.GetPatches()[static_cast<std::size_t>(px + py * N)];
    const Vector3f size = data.GetHeightmap().GetSize();
    // Corners run bottom left, top left, top right, bottom right. The colours and UVs below use
    // the same order, so the two bottom corners are the darker ones with alpha 0.
    const Vector3f quad[4] = {{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 1, 0}, {0.5f, 0, 0}};
    const ColorRGBA32 quadColors[4] = {{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
    const Vector2f quadUVs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int quadIndices[6] = {0, 1, 2, 3, 2, 0};
    // A width of 0 stands for no lightmap. The window then stays empty and texel must not be
    // called, since its clamp would get an upper bound of -1.
    const bool lit = W > 0;
    int x0 = 0, z0 = 0, ww = 0, wh = 0;
    if (lit)
    {
        // The window starts one texel before the patch and reaches past its end, so bilinear reads
        // at the border have neighbours. With W = 20 and N = 4, patch column 3 starts at 15 - 1 =
        // 14.
        x0 = static_cast<int>(static_cast<float>(px) / N * W - 1.0f);
        z0 = static_cast<int>(static_cast<float>(py) / N * H - 1.0f);
        // The size is taken from the start before that is raised to 0. For column 0 of a 20 texel
        // lightmap the start is -1 and the size 5 + 1 + 2 = 8, so texels 0 to 7 are covered;
        // raising the start first would give 7.
        ww = static_cast<int>(static_cast<float>(W) * (px + 1) / N - x0 + 2.0f);
        wh = static_cast<int>(static_cast<float>(H) * (py + 1) / N - z0 + 2.0f);
        x0 = std::max(0, x0);
        z0 = std::max(0, z0);
        // Cuts the window at the far edge of the lightmap: column 3 starts at 14 with a size of 20
        // - 14 + 2 = 8, of which 6 texels remain.
        ww = std::min(ww, W - x0);
        wh = std::min(wh, H - z0);
    }
    // Coordinates are relative to the window and clamp to the window, not to the whole lightmap,
    // so a neighbour beyond it repeats the window's last texel.
    const auto texel = [&](int x, int z) { return pixel(x0 + std::clamp(x, 0, ww - 1), z0 + std::clamp(z, 0, wh - 1)); };

    Reference out;
    // l is the slot within the patch, which follows the order layers were first written;
    // layerIndices[l] gives the prototype. Densities and seeds go by slot, while colours, sizes
    // and atlas rectangles go by prototype.
    for (std::size_t l = 0; l < patch.layerIndices.size(); ++l)
    {
        const DetailPrototype& p = prototypes[patch.layerIndices[l]];
        // A skipped slot still counts in l, so a layer keeps its seeds whichever mode is being
        // generated.
        if (p.renderMode != mode)
            continue;
        const Rectf rect = rects[patch.layerIndices[l]];
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x)
            {
                // Each cell starts from its own seed, so its details do not depend on how many
                // objects other cells hold. Patch (2, 1) in a grid of 4 gives 9 * 1013 = 9117;
                // slot 1, cell (3, 2) adds (8 + 2) * 8 + 3 = 83, making 9200.
                std::uint32_t state = static_cast<std::uint32_t>((px * N + py) * 1013 + (static_cast<int>(l) * S + y) * S + x);
                const int count = patch.numberOfObjects[l * S * S + static_cast<std::size_t>(y * S + x)];
                // A quad is added only if all four of its vertices fit, so the mesh stops at
                // exactly 50000 vertices. Once that is reached, this condition also ends the later
                // cells and slots at once.
                for (int i = 0; i < count && out.vertices.size() + 4 <= 50000; ++i)
                {
                    // The x offset must be drawn before the z offset, which is why they are
                    // separate statements. Positions are fractions of the terrain: patch 2, cell 3
                    // of 32 cells starts at 0.5 + 0.09375 = 0.59375, which on 64 units is x = 38,
                    // and the draw adds up to one cell of 2 units.
                    const float xn = static_cast<float>(px) / N + static_cast<float>(x) / (N * S) + Fraction(state) / (N * S);
                    const float zn = static_cast<float>(py) / N + static_cast<float>(y) / (N * S) + Fraction(state) / (N * S);
                    const Vector3f pos{size.x * xn, data.GetHeightmap().GetInterpolatedHeight(xn, zn), size.z * zn};
                    // One noise value drives colour, width and height together, so a detail nearer
                    // the healthy colour is also nearer its maximum size. Noise of -0.69 maps to 0
                    // and 0.793 to 1. The result is not clamped here; only the colour is limited
                    // later, by Byte.
                    const float t = (PerlinNoise(pos.x * p.noiseSpread, pos.z * p.noiseSpread) + 0.69f) / 1.483f;
                    float rgb[3] = {p.dryColor.r + (p.healthyColor.r - p.dryColor.r) * t,
                                    p.dryColor.g + (p.healthyColor.g - p.dryColor.g) * t,
                                    p.dryColor.b + (p.healthyColor.b - p.dryColor.b) * t};
                    // Mode 1 doubles the colour, which cancels the neutral light of 0.5: a channel
                    // of 1.0 stays 1.0 when unlit. In modes 0 and 2 the same channel ends at 0.5,
                    // stored as 128.
                    const float f = mode == 1 ? 2.0f : 1.0f;
                    float light[3] = {0.5f, 0.5f, 0.5f};
                    if (lit)
                    {
                        // Moves the position into window texels. With W = 20 and a window starting
                        // at 14, xn = 0.8 gives 16 - 14 = 2, the third texel of the window. H and
                        // zn do the same for the other axis.
                        const float u = W * xn - x0, v = H * zn - z0;
                        const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
                        const float tu = u - std::floor(u), tv = v - std::floor(v);
                        for (int c = 0; c < 3; ++c)
                        {
                            const float a = texel(iu, iv)[c], b = texel(iu + 1, iv)[c];
                            const float d = texel(iu, iv + 1)[c], e = texel(iu + 1, iv + 1)[c];
                            // Interpolates along x in both rows, then between the rows along z.
                            const float s = (a + (b - a) * tu) + ((d + (e - d) * tu) - (a + (b - a) * tu)) * tv;
                            // The factor scales the distance from neutral 0.5 and not the light
                            // itself: a sample of 1.0 with factor 0.75 gives 0.875, and a factor
                            // of 0 leaves the unlit value.
                            light[c] = 0.5f + (s - 0.5f) * p.lightmapFactor;
                        }
                    }
                    for (int c = 0; c < 3; ++c)
                        rgb[c] *= light[c] * f;
                    // Only mode 2 keeps the quad's corner alpha; in modes 0 and 1 the factor 0
                    // brings the final alpha to 0 at all four corners.
                    const ColorRGBA32 instance{Byte(rgb[0]), Byte(rgb[1]), Byte(rgb[2]), Byte(mode == 2 ? 1.0f : 0.0f)};
                    const float w = p.minWidth + (p.maxWidth - p.minWidth) * t;
                    const float h = p.minHeight + (p.maxHeight - p.minHeight) * t;
                    // Taken before the quad's vertices are appended, so the six indices below
                    // count from its first corner.
                    const std::uint32_t first = static_cast<std::uint32_t>(out.vertices.size());
                    Quaternionf rotation;
                    if (mode != 0)
                    {
                        // This third draw happens only in modes 1 and 2 and moves the state on.
                        // From the second object of a cell onwards, the same density therefore
                        // gives other positions there than in mode 0.
                        const float angle = Fraction(state) * 6.283185f;
                        rotation = Quaternionf{0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)};
                    }
                    for (int v = 0; v < 4; ++v)
                    {
                        if (mode == 0)
                        {
                            // In mode 0 all four vertices sit on the detail's position, and uv1
                            // carries the offset of each corner instead. For a width of 1.0 and a
                            // height of 1.6, corner 1 stores (-0.5, 1.6) and corner 3 stores (0.5,
                            // 0).
                            out.vertices.push_back(pos);
                            out.uv1.push_back(Vector2f{(v < 2 ? -0.5f : 0.5f) * w, (v == 1 || v == 2) ? h : 0.0f});
                        }
                        else
                        {
                            // The quad is scaled and turned about its own origin at the middle of
                            // the bottom edge, and only then moved, so the detail stays rooted at
                            // pos.
                            const Vector3f scaled{quad[v].x * w, quad[v].y * h, quad[v].z * w};
                            const Vector3f turned = RotateVectorByQuat(rotation, scaled);
                            out.vertices.push_back(Vector3f{turned.x + pos.x, turned.y + pos.y, turned.z + pos.z});
                            if (mode == 1)
                                out.normals.push_back(RotateVectorByQuat(rotation, Vector3f{0, 1, 0}));
                        }
                        // The quad's corners map to the corners of the prototype's rectangle,
                        // because all textures of the mesh share one atlas.
                        out.uvs.push_back(Vector2f{rect.x + rect.width * quadUVs[v].x, rect.y + rect.height * quadUVs[v].y});
                        const ColorRGBA32 q = quadColors[v];
                        // The products are formed as int, so they cannot overflow a byte, and the
                        // division drops the remainder: 160 * 128 / 255 gives 80.
                        out.colors.push_back(ColorRGBA32{static_cast<std::uint8_t>(q.r * instance.r / 255),
                                                         static_cast<std::uint8_t>(q.g * instance.g / 255),
                                                         static_cast<std::uint8_t>(q.b * instance.b / 255),
                                                         static_cast<std::uint8_t>(q.a * instance.a / 255)});
                    }
                    for (int index : quadIndices)
                        out.indices.push_back(first + static_cast<std::uint32_t>(index));
                }
            }
    }
    return out;
}

// Fills the lightmap parameter for unlit references. A width of 0 means it is not called, but the
// template still needs a callable whose result can be indexed by channel.
const auto kUnlit = [](int, int) { return std::array<float, 3>{0, 0, 0}; };

// Compares a generated mesh with the reference, vertex by vertex and in order. A failed ASSERT
// leaves only this helper; the calling test goes on.
void ExpectMeshEquals(Mesh& mesh, const Reference& expected, int mode)
{
    // Fatal, because the loop below indexes the mesh with the reference's count.
    ASSERT_EQ(mesh.m_Vertices.size(), expected.vertices.size());
    for (std::size_t i = 0; i < expected.vertices.size(); ++i)
    {
        EXPECT_NEAR(mesh.m_Vertices[i].x, expected.vertices[i].x, 1e-4f) << i;
        EXPECT_NEAR(mesh.m_Vertices[i].y, expected.vertices[i].y, 1e-4f) << i;
        EXPECT_NEAR(mesh.m_Vertices[i].z, expected.vertices[i].z, 1e-4f) << i;
        EXPECT_NEAR(mesh.m_UV[i].x, expected.uvs[i].x, 1e-6f);
        EXPECT_NEAR(mesh.m_UV[i].y, expected.uvs[i].y, 1e-6f);
        // Channels may differ by one step, since a small float difference before rounding can move
        // a byte to its neighbour.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR((&mesh.m_Colors[i].r)[c], (&expected.colors[i].r)[c], 1) << i << " channel " << c;
    }
    // The size check also proves that a mesh in mode 1 or 2 carries no second UV set. It does not
    // stop the helper, so the loop after it is bounded by both sizes.
    EXPECT_EQ(mesh.m_UV1.size(), mode == 0 ? expected.vertices.size() : 0u);
    for (std::size_t i = 0; i < expected.uv1.size() && i < mesh.m_UV1.size(); ++i)
    {
        EXPECT_NEAR(mesh.m_UV1[i].x, expected.uv1[i].x, 1e-5f);
        EXPECT_NEAR(mesh.m_UV1[i].y, expected.uv1[i].y, 1e-5f);
    }
    EXPECT_EQ(mesh.m_Normals.size(), mode == 1 ? expected.vertices.size() : 0u);
    for (std::size_t i = 0; i < expected.normals.size() && i < mesh.m_Normals.size(); ++i)
    {
        EXPECT_NEAR(mesh.m_Normals[i].x, expected.normals[i].x, 1e-5f);
        EXPECT_NEAR(mesh.m_Normals[i].z, expected.normals[i].z, 1e-5f);
    }
    // Indices are compared exactly and in order, so the winding and the sequence of quads both
    // count.
    std::vector<std::uint32_t> triangles;
    mesh.GetTriangles(triangles);
    EXPECT_EQ(triangles, expected.indices);
}

// --- Resolution and blocks --------------------------------------------------------------

TEST_F(DetailDatabaseTest, ResolutionOfTenOnA513HeightmapGives64PatchesOf8Cells)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(513);
    data->GetDetailDatabase().SetDetailResolution(10);
    EXPECT_EQ(data->GetDetailDatabase().GetResolution(), 512);
    EXPECT_EQ(data->GetDetailDatabase().GetPatchCount(), 64);
    EXPECT_EQ(data->GetDetailDatabase().GetPatchSamples(), 8);
    EXPECT_EQ(data->GetDetailDatabase().GetPatches().size(), 64u * 64u);
}

TEST_F(DetailDatabaseTest, BlocksAreWrittenAndReadThroughThePatchesTheyTouch)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    Texture2D* texture = MakeTexture(owned, 4, {255, 255, 255, 255});
    db.SetDetailPrototypes({QuadPrototype(texture, 0), QuadPrototype(texture, 2), QuadPrototype(texture, 1)});
    GameObject* user = MakeUser("user");
    data->AddUser(user);
    // Drops what the setup logged, so the check below sees only the changes made by SetLayers.
    TerrainChangeRecorder::Log().clear();

    // A 10 x 5 block at (3, 6) spans patches (0..1, 0..1); values run past both clamps.
    const auto value = [](int x, int y) { return x * 40 - 5 + y * 7; };
    // The block covers cells 3 to 12 by 6 to 10 and so crosses the patch border at 8 on both axes.
    // Its values run from -5 at its first cell to 360 - 5 + 28 = 383 at its last.
    const std::vector<int> block = Block(10, 5, value);
    db.SetLayers(3, 6, 10, 5, 2, block.data());
    // One write tells the user once, although it touches four patches.
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{user->GetInstanceID(), 4}}));
    for (auto [px, py] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
    {
        EXPECT_FALSE(db.IsPatchEmpty(px, py)) << px << "," << py;
        EXPECT_TRUE(db.IsPatchDirty(px, py));
    }
    EXPECT_TRUE(db.IsPatchEmpty(2, 0));

    // Every cell reads back clamped, through a larger block whose outside cells stay -1.
    std::vector<int> read(16 * 12, -1);
    db.GetLayer(0, 2, 16, 12, 2, read.data());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Converts from the read block, which starts at (0, 2), to the written one, which
            // starts at (3, 6). Read cell (8, 4) becomes block cell (5, 0), whose value is 195.
            const int bx = x - 3, by = y + 2 - 6;
            const bool inside = bx >= 0 && bx < 10 && by >= 0 && by < 5;
            // Cells of touched patches outside the block were added as zeros.
            const int expected = inside ? std::clamp(value(bx, by), 0, 255) : 0;
            EXPECT_EQ(read[static_cast<std::size_t>(y * 16 + x)], expected) << x << "," << y;
        }
    // Byte layout: slot 0, row-major cells.
    const DetailPatch& patch = db.GetPatches()[1];
    // Entry 1 is patch (1, 0). It was given layer 2 alone, so its only slot is 0 even though three
    // prototypes exist: slots are handed out by use, not by prototype index.
    ASSERT_EQ(patch.layerIndices, std::vector<std::uint8_t>{2});
    // Row 6, column 0 of this patch is grid cell (8, 6), which is block cell (5, 0) and holds 195.
    EXPECT_EQ(patch.numberOfObjects[6 * 8 + 0], std::clamp(value(5, 0), 0, 255));

    // A layer the patch lacks leaves the output alone.
    std::vector<int> untouched(4, 77);
    db.GetLayer(3, 6, 2, 2, 0, untouched.data());
    EXPECT_EQ(untouched, std::vector<int>(4, 77));

    // Supported layers of the touched patches, ascending.
    const std::vector<int> one = Block(1, 1, [](int, int) { return 9; });
    // Patch (0, 0) already lists layer 2, so layer 0 comes second in its slots. The expected order
    // 0, 2 therefore shows that the result is sorted and not taken in slot order.
    db.SetLayers(0, 0, 1, 1, 0, one.data());
    // Layer indices are bytes, so 256 entries are enough for any set of distinct layers.
    int layers[256];
    EXPECT_EQ(db.GetSupportedLayers(0, 0, 4, 4, layers), 2);
    EXPECT_EQ(layers[0], 0);
    EXPECT_EQ(layers[1], 2);
    EXPECT_EQ(db.GetSupportedLayers(24, 24, 4, 4, nullptr), 0);

    db.ResetDirtyDetails();
    EXPECT_FALSE(db.IsPatchDirty(0, 0));
    EXPECT_TRUE(Errors().empty());
    for (int id : owned)
        m_Objects.push_back(id);
}

TEST_F(DetailDatabaseTest, BlockEdgesZerosAndRefusals)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    db.SetDetailPrototypes({QuadPrototype(MakeTexture(owned, 4, {255, 255, 255, 255}), 0)});

    // Ending exactly on the border of patch 1 leaves patch 1 alone.
    const std::vector<int> ones = Block(8, 8, [](int, int) { return 1; });
    // The block covers cells 0 to 7; cell 8 would be the first of the next patch, on either axis.
    db.SetLayers(0, 0, 8, 8, 0, ones.data());
    EXPECT_FALSE(db.IsPatchEmpty(0, 0));
    EXPECT_TRUE(db.IsPatchEmpty(1, 0));
    EXPECT_TRUE(db.IsPatchEmpty(0, 1));

    // Zeros list the layer without dirtying.
    const std::vector<int> zeros = Block(4, 4, [](int, int) { return 0; });
    db.SetLayers(16, 16, 4, 4, 0, zeros.data());
    // A patch counts as empty only while it lists no layer. Here it lists one whose densities are
    // all 0, so it is neither empty nor dirty.
    EXPECT_FALSE(db.IsPatchEmpty(2, 2));
    EXPECT_FALSE(db.IsPatchDirty(2, 2));

    // Patches outside the grid are empty and clean; layers out of range write nothing.
    EXPECT_TRUE(db.IsPatchEmpty(4, 0));
    EXPECT_TRUE(db.IsPatchEmpty(-1, 0));
    EXPECT_FALSE(db.IsPatchDirty(0, 4));
    // One prototype exists, so layer 0 is the only valid one; 1 and -1 fall on either side of the
    // range. Each refused call logs one error, and the patch gets no slot.
    db.SetLayers(24, 0, 4, 4, 1, zeros.data());
    db.SetLayers(24, 0, 4, 4, -1, zeros.data());
    EXPECT_TRUE(db.IsPatchEmpty(3, 0));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Detail index out of bounds in DetailDatabase.SetLayers",
                                                  "Detail index out of bounds in DetailDatabase.SetLayers"}));
    Errors().clear();

    // Blocks that start past the last patch (empty ones at the far edge, or outside the
    // grid) touch no cell and read no value.
    const std::vector<int> sentinel(4, 1);
    // A null source makes an accidental read in the zero-sized blocks fail loudly.
    const int* noValues = nullptr;
    db.SetLayers(32, 0, 0, 3, 0, noValues);
    db.SetLayers(5, 32, 3, 0, 0, noValues);
    // If these starts were pulled back into the grid, the ones would land in patches (3, 3) and
    // (3, 0), which are checked to be still empty below.
    db.SetLayers(40, 40, 2, 2, 0, sentinel.data());
    db.SetLayers(40, 0, 2, 2, 0, sentinel.data());
    std::vector<int> read(4, -7);
    db.GetLayer(32, 0, 0, 3, 0, nullptr);
    db.GetLayer(40, 40, 2, 2, 0, read.data());
    EXPECT_EQ(read, std::vector<int>(4, -7));
    EXPECT_TRUE(db.IsPatchEmpty(3, 3));
    EXPECT_TRUE(db.IsPatchEmpty(3, 0));
    EXPECT_EQ(db.GetSupportedLayers(40, 40, 2, 2, nullptr), 0);

    // Without patches every block operation refuses.
    TerrainData* bare = MakeTerrainData();
    // With a prototype in place layer 0 is valid, so the refusals below can only come from the
    // missing patches.
    bare->GetDetailDatabase().SetDetailPrototypes({QuadPrototype(nullptr, 0)});
    // Serves as the source for SetLayers and as the output of the two reads; it must still be 5
    // after all three.
    int out = 5;
    bare->GetDetailDatabase().SetLayers(0, 0, 1, 1, 0, &out);
    bare->GetDetailDatabase().GetLayer(0, 0, 1, 1, 0, &out);
    EXPECT_EQ(bare->GetDetailDatabase().GetSupportedLayers(0, 0, 1, 1, &out), 0);
    EXPECT_EQ(out, 5);
    // One error for each of the three calls. The count also shows that the blocks past the grid
    // above logged nothing, as the list was last cleared before them.
    EXPECT_EQ(Errors(), std::vector<std::string>(3, "Terrain has zero detail resolution"));
    for (int id : owned)
        m_Objects.push_back(id);
}

// --- Prototypes and trees ---------------------------------------------------------------

TEST_F(DetailDatabaseTest, PrototypesBecomeQuadsInTheAtlasOrNothing)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    GameObject* user = MakeUser("user");
    data->AddUser(user);
    TerrainChangeRecorder::Log().clear();

    Texture2D* red = MakeTexture(owned, 16, {255, 0, 0, 255});
    Texture2D* blue = MakeTexture(owned, 16, {0, 0, 255, 255});
    // Asks for a mesh but names no object. It still has a texture, and the expected empty mesh
    // shows that no quad is made from it instead.
    DetailPrototype meshWithoutObject = QuadPrototype(red, 1);
    meshWithoutObject.usePrototypeMesh = 1;
    db.SetDetailPrototypes({QuadPrototype(red, 0), QuadPrototype(nullptr, 2), meshWithoutObject, QuadPrototype(blue, 2)});
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{user->GetInstanceID(), 2}}));
    // SetDetailPrototypes rebuilds the meshes and the atlas itself, so no separate update is
    // needed before reading them.
    EXPECT_FALSE(db.ArePrototypesDirty());

    const std::vector<DetailPrototypeMesh>& meshes = db.GetPrototypeMeshes();
    // Prototypes that yield nothing keep an empty entry, so a layer index can be used directly on
    // this list.
    ASSERT_EQ(meshes.size(), 4u);
    EXPECT_TRUE(meshes[1].vertices.empty());
    EXPECT_TRUE(meshes[2].vertices.empty());
    EXPECT_TRUE(meshes[2].triangles.empty());
    const std::vector<ColorRGBA32> quadColors{{160, 160, 160, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {160, 160, 160, 0}};
    for (std::size_t i : {0u, 3u})
    {
        EXPECT_EQ(meshes[i].vertices.size(), 4u);
        EXPECT_EQ(meshes[i].colors, quadColors);
        EXPECT_EQ(meshes[i].triangles, (std::vector<std::uint16_t>{0, 1, 2, 3, 2, 0}));
        // UV corners land on the texture's rectangle, which holds its colour in the atlas.
        const Rectf rect = db.GetAtlasRects()[i];
        // Corner 2 is the top right of the quad, so its UV must be the far corner of the
        // rectangle.
        EXPECT_GT(rect.width, 0.0f);
        EXPECT_FLOAT_EQ(meshes[i].uvs[2].x, rect.x + rect.width);
        EXPECT_FLOAT_EQ(meshes[i].uvs[2].y, rect.y + rect.height);
        // Sampled at the middle of the rectangle, where bilinear filtering does not mix in a
        // neighbouring texture.
        const ColorRGBAf centre =
            db.GetAtlas()->GetPixelBilinear(rect.x + rect.width / 2, rect.y + rect.height / 2);
        EXPECT_NEAR(centre.r, i == 0 ? 1.0f : 0.0f, 0.02f);
        EXPECT_NEAR(centre.b, i == 0 ? 0.0f : 1.0f, 0.02f);
    }
    EXPECT_EQ(db.GetAtlas()->GetHideFlags(), 13);
    EXPECT_TRUE(Errors().empty());
    for (int id : owned)
        m_Objects.push_back(id);
}

// A separate suite, because it needs the helpers of PrefabTest for shaders, materials, meshes and
// prefabs.
typedef PrefabTest DetailPrototypeMeshTest;

TEST_F(DetailPrototypeMeshTest, MeshPrototypesNeedOneMaterialAndAMeshWithUVs)
{
    TerrainData* data = MakeTerrainData();
    FillHeights(*data, 33, Vector3f{64.0f, 20.0f, 64.0f}, Slope());
    DetailDatabase& db = data->GetDetailDatabase();
    db.SetDetailResolution(32);
    Material* material = MakeMaterial(MakeShader("Detail", "_MainTex (\"Base\", 2D) = \"white\" {}", ""));
    // Takes just a size, so this is not the three-argument helper above, and its ID is not
    // collected in an owned list.
    Texture2D* green = MakeTexture(8);
    material->SetTexture(FastPropertyName("_MainTex").index, green);

    // A triangle with UVs and no colours or normals; a copy of it without UVs.
    const std::vector<Vector3f> triangle{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    // Wraps a prefab as a mesh prototype in mode 1. Everything else keeps its default, so the four
    // cases differ only in their prefab.
    const auto prototypeOf = [](GameObject* prefab) {
        DetailPrototype prototype;
        prototype.prototype = PPtr<GameObject>(prefab);
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = 1;
        return prototype;
    };
    // The first prefab meets the conditions and each of the others breaks one: two materials, a
    // mesh without UVs, a null material.
    db.SetDetailPrototypes({prototypeOf(MakePrefab("one", MakeMesh(triangle, {0, 1, 2}), {material})),
                            prototypeOf(MakePrefab("two", MakeMesh(triangle, {0, 1, 2}), {material, material})),
                            prototypeOf(MakePrefab("bare", MakeMesh(triangle, {0, 1, 2}, false), {material})),
                            prototypeOf(MakePrefab("missing", MakeMesh(triangle, {0, 1, 2}), {nullptr}))});

    const std::vector<DetailPrototypeMesh>& meshes = db.GetPrototypeMeshes();
    ASSERT_EQ(meshes.size(), 4u);
    EXPECT_EQ(meshes[0].vertices, triangle);
    // Missing colours are filled with opaque white and missing normals with straight up, one for
    // each vertex.
    EXPECT_EQ(meshes[0].colors, std::vector<ColorRGBA32>(3, ColorRGBA32{255, 255, 255, 255}));
    EXPECT_EQ(meshes[0].normals, std::vector<Vector3f>(3, Vector3f{0, 1, 0}));
    EXPECT_EQ(meshes[0].triangles, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(meshes[0].texture, green);
    for (std::size_t i : {1u, 2u, 3u})
    {
        EXPECT_TRUE(meshes[i].vertices.empty()) << i;
        EXPECT_TRUE(meshes[i].triangles.empty()) << i;
        EXPECT_EQ(meshes[i].texture, nullptr);
    }
    // Unsuitable prefabs are dropped without an error; only the empty entries tell.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DetailDatabaseTest, AtlasPackedOnTheLoadingThreadIsRegisteredAndUsedOnTheMainThread)
{
    std::vector<int> owned;
    Texture2D* red = MakeTexture(owned, 16, {255, 0, 0, 255});
    Texture2D* blue = MakeTexture(owned, 32, {0, 0, 255, 255});
    // The first pass gives the loading thread both textures, the second leaves one reference null.
    // Both must end with the same kind of atlas, packed early in one case and on the main thread
    // in the other.
    for (bool complete : {true, false})
    {
        TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
        DetailDatabase& db = data->GetDetailDatabase();
        // Assigned through the accessor, as loading would fill it. Unlike SetDetailPrototypes this
        // builds nothing, which leaves the work to the two awake calls.
        db.GetDetailPrototypes() = {QuadPrototype(red, 2), QuadPrototype(blue, 2)};
        db.GetPreloadTextureAtlasData() = {PPtr<Texture2D>(red), complete ? PPtr<Texture2D>(blue) : PPtr<Texture2D>()};

        data->AwakeOnLoadThread();
        // A single null entry in the preload list is enough to keep the loading thread from
        // packing an atlas.
        ASSERT_EQ(db.GetAtlas() != nullptr, complete);
        if (complete)
        {
            // An atlas packed here has no instance ID yet; it gets one during AwakeAfterLoad, as
            // checked below.
            EXPECT_EQ(db.GetAtlas()->GetInstanceID(), 0);
        }
        // Copied by value, so a repack on the main thread would show as a difference instead of
        // changing both sides.
        const std::vector<Rectf> loadingThreadRects = db.GetAtlasRects();

        data->AwakeAfterLoad(static_cast<AwakeMode>(3));
        EXPECT_FALSE(db.ArePrototypesDirty());
        Texture2D* atlas = db.GetAtlas();
        ASSERT_NE(atlas, nullptr);
        EXPECT_NE(atlas->GetInstanceID(), 0);
        EXPECT_EQ(atlas->GetHideFlags(), 13);
        if (complete)
        {
            // Equal rectangles show that the prepacked layout was kept. In the incomplete pass
            // there is no earlier layout to compare with.
            EXPECT_EQ(db.GetAtlasRects(), loadingThreadRects);
        }
        for (std::size_t i = 0; i < 2; ++i)
        {
            const Rectf rect = db.GetAtlasRects()[i];
            EXPECT_FLOAT_EQ(db.GetPrototypeMeshes()[i].uvs[2].x, rect.x + rect.width);
            const ColorRGBAf centre = atlas->GetPixelBilinear(rect.x + rect.width / 2, rect.y + rect.height / 2);
            EXPECT_NEAR(centre.r, i == 0 ? 1.0f : 0.0f, 0.02f) << complete;
            EXPECT_NEAR(centre.b, i == 0 ? 0.0f : 1.0f, 0.02f) << complete;
        }
    }
    // Without the loading thread the prototypes wait for their first use.
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    data->GetDetailDatabase().GetDetailPrototypes() = {QuadPrototype(red, 2)};
    // With no AwakeOnLoadThread before it, this leaves the prototypes dirty and the atlas null
    // until UpdateDetailPrototypesIfDirty runs.
    data->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_TRUE(data->GetDetailDatabase().ArePrototypesDirty());
    EXPECT_EQ(data->GetDetailDatabase().GetAtlas(), nullptr);
    data->GetDetailDatabase().UpdateDetailPrototypesIfDirty();
    EXPECT_FALSE(data->GetDetailDatabase().ArePrototypesDirty());
    EXPECT_EQ(data->GetDetailDatabase().GetPrototypeMeshes().size(), 1u);
    for (int id : owned)
        m_Objects.push_back(id);
}

TEST_F(DetailDatabaseTest, TreeListsAreKeptInRangeAndUsersTold)
{
    TerrainData* data = MakeTerrainData();
    DetailDatabase& db = data->GetDetailDatabase();
    GameObject* user = MakeUser("user");
    data->AddUser(user);
    TerrainChangeRecorder::Log().clear();

    // Two trees lie outside the ranges on opposite sides. The third holds values that are not
    // finite, which an ordinary clamp would not bring to 0.
    TreeInstance far, negative, odd;
    far.position = Vector3f{1.2f, 0.5f, 2.0f};
    far.index = 5;
    negative.position = Vector3f{-0.1f, -3.0f, 0.25f};
    negative.index = -2;
    odd.position = Vector3f{std::nanf(""), 0.5f, INFINITY};
    db.GetTreeInstances() = {far, negative, odd};
    // Two prototypes make 0 and 1 the valid indices, so 5 becomes 1 and -2 becomes 0. Setting the
    // list also corrects the instances already stored.
    db.SetTreePrototypes(std::vector<TreePrototype>(2));
    // A reference to the live list, so it also shows the correction made by TreeInstancesChanged
    // further down.
    const std::vector<TreeInstance>& trees = db.GetTreeInstances();
    EXPECT_EQ(trees[0].position, (Vector3f{1.0f, 0.5f, 1.0f}));
    EXPECT_EQ(trees[0].index, 1);
    EXPECT_EQ(trees[1].position, (Vector3f{0.0f, 0.0f, 0.25f}));
    EXPECT_EQ(trees[1].index, 0);
    // NaN becomes 0, and so does infinity, although a finite z of 2.0 became 1 above.
    EXPECT_EQ(trees[2].position, (Vector3f{0.0f, 0.5f, 0.0f}));

    // A direct write through the accessor is not checked. TreeInstancesChanged must follow it to
    // bring the position back into range and tell the users.
    db.GetTreeInstances()[0].position.x = 7.0f;
    db.TreeInstancesChanged();
    EXPECT_EQ(trees[0].position.x, 1.0f);
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{user->GetInstanceID(), 2}, {user->GetInstanceID(), 4}}));

    db.RemoveDetailPrototype(0);
    db.RemoveTreePrototype(0);
    // The call only logs an error; both prototypes are still there.
    EXPECT_EQ(db.GetTreePrototypes().size(), 2u);
    EXPECT_EQ(Errors(), std::vector<std::string>(2, "only implemented in editor"));
}

// --- Patch meshes -----------------------------------------------------------------------

TEST_F(DetailDatabaseTest, PatchMeshesMatchThePlacementRulesInEveryMode)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    Texture2D* texture = MakeTexture(owned, 8, {200, 200, 200, 255});
    // Layers 2 and 3 share mode 2, so that mesh is built from two slots. Layer 3 has its own
    // colour and noise spread, which makes a mix-up between slot and prototype visible.
    std::vector<DetailPrototype> prototypes{QuadPrototype(texture, 0), QuadPrototype(texture, 1),
                                            QuadPrototype(texture, 2), QuadPrototype(texture, 2)};
    prototypes[3].healthyColor = {0.2f, 0.9f, 0.4f, 0.3f};
    prototypes[3].noiseSpread = 2.5f;
    db.SetDetailPrototypes(prototypes);

    // Patch (2, 1): layers written in the order 3, 0, 1, 2 with densities varying by cell.
    for (int layer : {3, 0, 1, 2})
    {
        // Densities from 0 to 3, so empty cells and cells with several objects both occur. Writing
        // layer 3 first puts it in slot 0, where its seeds differ from those its layer number
        // would give.
        const std::vector<int> block = Block(8, 8, [&](int x, int y) { return (x + 2 * y + layer) % 4; });
        db.SetLayers(16, 8, 8, 8, layer, block.data());
    }
    for (int mode : {0, 1, 2})
    {
        Mesh* mesh = db.GenerateMesh(2, 1, data->GetHeightmap().GetSize(), false, mode);
        ASSERT_NE(mesh, nullptr) << mode;
        m_Objects.push_back(mesh->GetInstanceID());
        EXPECT_EQ(mesh->GetHideFlags(), 13);
        ExpectMeshEquals(*mesh, ReferenceMesh(*data, 2, 1, prototypes, db.GetAtlasRects(), mode, 0, 0, kUnlit), mode);

        // Reseeded per cell: a second generation is the same mesh.
        Mesh* again = db.GenerateMesh(2, 1, data->GetHeightmap().GetSize(), false, mode);
        m_Objects.push_back(again->GetInstanceID());
        // Compared exactly, without a tolerance, since the same seeds and inputs must give the
        // same floats.
        EXPECT_EQ(again->m_Vertices, mesh->m_Vertices);
        EXPECT_EQ(again->m_Colors, mesh->m_Colors);
    }

    // Empty patches, patches outside the grid and unknown modes make no mesh.
    EXPECT_EQ(db.GenerateMesh(0, 0, data->GetHeightmap().GetSize(), false, 0), nullptr);
    EXPECT_EQ(db.GenerateMesh(4, 1, data->GetHeightmap().GetSize(), false, 0), nullptr);
    EXPECT_EQ(db.GenerateMesh(2, -1, data->GetHeightmap().GetSize(), false, 0), nullptr);
    EXPECT_EQ(db.GenerateMesh(2, 1, data->GetHeightmap().GetSize(), false, 3), nullptr);
    for (int id : owned)
        m_Objects.push_back(id);
}

TEST_F(DetailDatabaseTest, UnknownRenderModesMakeNoDetails)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    Texture2D* texture = MakeTexture(owned, 8, {200, 200, 200, 255});
    // Modes 3 and -1 match the prototypes' own values in the loop below, yet must still give no
    // mesh, even though the patch is filled.
    db.SetDetailPrototypes({QuadPrototype(texture, 3), QuadPrototype(texture, -1)});
    const std::vector<int> block = Block(8, 8, [](int, int) { return 3; });
    db.SetLayers(0, 0, 8, 8, 0, block.data());
    db.SetLayers(0, 0, 8, 8, 1, block.data());
    for (int mode : {-1, 0, 1, 2, 3})
        EXPECT_EQ(db.GenerateMesh(0, 0, data->GetHeightmap().GetSize(), false, mode), nullptr) << mode;
    for (int id : owned)
        m_Objects.push_back(id);
}

// A damaged file can give a prototype NaN colours: those channels of its details are 0 (as
// a colour below the range is), and the finite ones keep their value.
TEST_F(DetailDatabaseTest, NaNColourChannelsGiveZero)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    Texture2D* texture = MakeTexture(owned, 8, {255, 255, 255, 255});
    DetailPrototype prototype = QuadPrototype(texture, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Red is NaN at both ends. Blue is NaN only in the dry colour, but the interpolation starts
    // from that colour, so its result is NaN too. Green is 1 at both ends and so does not depend
    // on the noise.
    prototype.dryColor = {nan, 1.0f, nan, 1.0f};
    prototype.healthyColor = {nan, 1.0f, 0.0f, 1.0f};
    db.SetDetailPrototypes({prototype});
    const std::vector<int> block = Block(8, 8, [](int, int) { return 1; });
    db.SetLayers(0, 0, 8, 8, 0, block.data());
    Mesh* mesh = db.GenerateMesh(0, 0, data->GetHeightmap().GetSize(), false, 2);
    ASSERT_NE(mesh, nullptr);
    m_Objects.push_back(mesh->GetInstanceID());
    // One grass quad per cell; unlit green is 1 x 0.5, 128, scaled by the quad's corner colour.
    ASSERT_EQ(mesh->m_Colors.size(), 8u * 8u * 4u);
    const int corners[4] = {160, 255, 255, 160};
    for (std::size_t i = 0; i < mesh->m_Colors.size(); ++i)
    {
        EXPECT_EQ(mesh->m_Colors[i].r, 0) << i;
        // Colours come four to a quad, so i % 4 is the corner. The bottom ones give 160 * 128 /
        // 255 = 80 and the top ones 128.
        EXPECT_EQ(mesh->m_Colors[i].g, corners[i % 4] * 128 / 255) << i;
        EXPECT_EQ(mesh->m_Colors[i].b, 0) << i;
    }
    for (int id : owned)
        m_Objects.push_back(id);
}

TEST_F(DetailDatabaseTest, LightmapWindowLightsDetailsBilinearly)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    Texture2D* texture = MakeTexture(owned, 8, {255, 255, 255, 255});
    // One prototype scales its light by 0.75 and the other keeps the default factor. Their modes
    // differ too, so both the doubled and the plain colour are checked under the lightmap.
    std::vector<DetailPrototype> prototypes{QuadPrototype(texture, 1), QuadPrototype(texture, 0)};
    prototypes[0].lightmapFactor = 0.75f;
    db.SetDetailPrototypes(prototypes);

    // A 20 x 12 lightmap whose texels vary along both axes, so the window and the bilinear
    // weights both show.
    const int W = 20, H = 12;
    const auto pixel = [](int x, int y) {
        // Dividing by the last index spreads the first two channels over 0 to 1, one along each
        // axis; the third mixes both axes.
        return std::array<float, 3>{static_cast<float>(x) / 19.0f, static_cast<float>(y) / 11.0f,
                                    static_cast<float>((x * 7 + y * 3) % 10) / 9.0f};
    };
    auto* lightmap =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    owned.push_back(lightmap->GetInstanceID());
    ASSERT_TRUE(lightmap->Resize(W, H, kTexFormatARGB32, false));
    std::vector<ColorRGBAf> texels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            texels.push_back(ColorRGBAf{pixel(x, y)[0], pixel(x, y)[1], pixel(x, y)[2], 1.0f});
    lightmap->SetPixels(0, 0, W, H, W * H, texels.data(), 0, 0);
    data->SetLightmap(lightmap);
    // The texels as stored (8 bits) are what the window reads.
    const auto stored = [&](int x, int y) {
        // Storage rounds the channels: 1 / 19 is 13.4 steps and is kept as 13 / 255. The reference
        // reads the stored value so that this rounding does not count as a difference.
        const ColorRGBAf c = lightmap->GetPixel(0, x, y);
        return std::array<float, 3>{c.r, c.g, c.b};
    };

    // Patch (0, 0) has a window cut at the start of both axes, and patch (3, 2) one cut at the
    // right edge, where x runs from 14 to 19.
    for (auto [px, py] : {std::pair{0, 0}, std::pair{3, 2}})
    {
        for (int layer : {0, 1})
        {
            // x * 3 drops out of the remainder, so the density is y % 3: rows of 0, 1 and 2
            // objects.
            const std::vector<int> block = Block(8, 8, [](int x, int y) { return (x * 3 + y) % 3; });
            db.SetLayers(px * 8, py * 8, 8, 8, layer, block.data());
        }
        for (int mode : {0, 1})
        {
            // The fourth argument asks for lightmap lighting; the other tests pass false and
            // compare against the unlit reference.
            Mesh* mesh = db.GenerateMesh(px, py, data->GetHeightmap().GetSize(), true, mode);
            ASSERT_NE(mesh, nullptr);
            m_Objects.push_back(mesh->GetInstanceID());
            ExpectMeshEquals(*mesh, ReferenceMesh(*data, px, py, prototypes, db.GetAtlasRects(), mode, W, H, stored),
                             mode);
        }
    }
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
    for (int id : owned)
        m_Objects.push_back(id);
}

TEST_F(DetailDatabaseTest, VertexBudgetFillsCellsInOrder)
{
    std::vector<int> owned;
    TerrainData* data = MakeDetailTerrain(*this, MakeTerrainData());
    DetailDatabase& db = data->GetDetailDatabase();
    Texture2D* texture = MakeTexture(owned, 8, {255, 255, 255, 255});
    const std::vector<DetailPrototype> prototypes{QuadPrototype(texture, 2), QuadPrototype(texture, 2)};
    db.SetDetailPrototypes(prototypes);
    // Two full layers: 2 x 64 x 255 quads would be 130 560 vertices; 12 500 quads fit.
    const std::vector<int> full = Block(8, 8, [](int, int) { return 255; });
    db.SetLayers(8, 8, 8, 8, 0, full.data());
    db.SetLayers(8, 8, 8, 8, 1, full.data());
    Mesh* mesh = db.GenerateMesh(1, 1, data->GetHeightmap().GetSize(), false, 2);
    ASSERT_NE(mesh, nullptr);
    m_Objects.push_back(mesh->GetInstanceID());
    EXPECT_EQ(mesh->m_Vertices.size(), 50000u);
    std::vector<std::uint32_t> triangles;
    mesh->GetTriangles(triangles);
    EXPECT_EQ(triangles.size(), 12500u * 6u);
    // 49 whole cells then 5 quads of cell 49 (x 1, y 6) of the first layer; none of the second.
    const Reference expected = ReferenceMesh(*data, 1, 1, prototypes, db.GetAtlasRects(), 2, 0, 0, kUnlit);
    // Confirms that the reference stops at the budget as well, so the comparison below covers the
    // cut-off itself.
    EXPECT_EQ(expected.vertices.size(), 50000u);
    ExpectMeshEquals(*mesh, expected, 2);
    // Checks the end of the mesh without the reference. Row 6 of patch row 1 spans z from 28 to
    // 30, and the margin of 2.5 leaves room for the width of the turned quad.
    const Vector3f last = mesh->m_Vertices.back();
    const float cell = 64.0f / 32.0f;
    EXPECT_GT(last.z, (8 + 6) * cell - 2.5f);
    EXPECT_LT(last.z, (8 + 7) * cell + 2.5f);
    for (int id : owned)
        m_Objects.push_back(id);
}
} // namespace
