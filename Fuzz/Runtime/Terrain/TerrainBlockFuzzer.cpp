// The terrain's block operations as scripts reach them: mutated rectangles and arrays of
// heights, alphamap weights and detail densities go through the checks the script bindings
// make, and every block those checks pass is read or written natively (heights with and
// without delay, delayed patches computed, alphamaps, detail layers, supported layers,
// alphamap textures by index). Nothing may crash or touch memory outside the grid or the
// array; heights read back stay in [0, 1] (and equal the quantised finite values written),
// densities in [0, 255], and the supported layers are listed prototypes in ascending order.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Terrain/TerrainBlocks.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Arrays of up to 80 along each dimension keep one input's work small; rectangles reach
// well past the grids on both sides.
constexpr int kLargestArraySide = 80;
constexpr int kMostOperations = 24;

// Reads the input front to back; past its end every value is 0.
class BlockInput
{
public:
    BlockInput(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    bool Empty() const { return m_Offset >= m_Size; }

    std::uint8_t Byte()
    {
        return m_Offset < m_Size ? m_Data[m_Offset++] : 0;
    }

    // Coordinates from -128 to 127 around an anchor near the grid's far edge or its origin.
    int Coordinate(int edge)
    {
        const int offset = static_cast<std::int8_t>(Byte());
        return (Byte() & 1) != 0 ? edge + offset / 8 : offset;
    }

    float Value()
    {
        std::uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float value = 0.0f;
        // Mostly plain fractions; a raw bit pattern (NaN, infinities, huge values) now and then.
        if ((bytes[0] & 0x0f) != 0)
            return static_cast<float>(bytes[1]) / 255.0f * 1.5f - 0.25f;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Offset = 0;
};

struct BlockArray
{
    std::vector<std::uintptr_t> lengths;
    std::vector<float> floats;
    std::vector<int> ints;
};

// The block, and an array whose shape is mostly the block's (so that writes happen) but
// now and then any shape at all.
BlockArray ReadArray(BlockInput& input, const TerrainBlock& block, int layers)
{
    BlockArray array;
    const bool exact = (input.Byte() & 3) != 0;
    const int rank = layers < 0 ? 2 : 3;
    const int wanted[3] = {block.height, block.width, layers};
    std::size_t count = 1;
    for (int i = 0; i < rank; ++i)
    {
        int length = exact ? wanted[i] : input.Byte() % (kLargestArraySide + 1);
        length = std::clamp(length, 0, kLargestArraySide);
        array.lengths.push_back(static_cast<std::uintptr_t>(length));
        count *= static_cast<std::size_t>(length);
    }
    array.floats.resize(count);
    array.ints.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        array.floats[i] = i < 64 ? input.Value() : array.floats[i % 64];
        array.ints[i] = i < 64 ? static_cast<std::int8_t>(input.Byte()) * 3 : array.ints[i % 64];
    }
    return array;
}

TerrainBlock ReadBlock(BlockInput& input, int columns, int rows)
{
    TerrainBlock block;
    block.x = input.Coordinate(columns);
    block.y = input.Coordinate(rows);
    block.width = static_cast<std::int8_t>(input.Byte()) % (kLargestArraySide + 8);
    block.height = static_cast<std::int8_t>(input.Byte()) % (kLargestArraySide + 8);
    return block;
}

std::size_t Cells(const TerrainBlock& block, int layers = 1)
{
    return static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height) *
           static_cast<std::size_t>(std::max(layers, 0));
}

int SampleQuantised(float value)
{
    const float scaled = std::clamp(value, 0.0f, 1.0f) * Heightmap::kMaximumSample;
    return static_cast<int>(std::lround(scaled));
}

void Heights(TerrainData& terrain, BlockInput& input, bool write)
{
    Heightmap& heightmap = terrain.GetHeightmap();
    const TerrainBlock block = ReadBlock(input, heightmap.GetWidth(), heightmap.GetLength());
    if (!write)
    {
        if (!HeightBlockInside(heightmap, block))
            return;
        std::vector<float> read(Cells(block), -1.0f);
        FUZZ_CHECK(heightmap.GetHeights(block.x, block.y, block.width, block.height, read.data()));
        for (float value : read)
            FUZZ_CHECK(value >= 0.0f && value <= 1.0f);
        return;
    }
    const bool delay = (input.Byte() & 1) != 0;
    const BlockArray array = ReadArray(input, block, -1);
    if (!HeightBlockInside(heightmap, block) || !BlockArrayShapeMatches(block, array.lengths))
        return;
    FUZZ_CHECK(heightmap.SetHeights(block.x, block.y, block.width, block.height, array.floats.data(), delay));
    std::vector<float> read(Cells(block));
    FUZZ_CHECK(heightmap.GetHeights(block.x, block.y, block.width, block.height, read.data()));
    for (std::size_t i = 0; i < read.size(); ++i)
    {
        FUZZ_CHECK(read[i] >= 0.0f && read[i] <= 1.0f);
        if (std::isfinite(array.floats[i]))
            FUZZ_CHECK(std::lround(read[i] * Heightmap::kMaximumSample) == SampleQuantised(array.floats[i]));
    }
    if (delay && (input.Byte() & 1) != 0)
    {
        std::vector<int> patches;
        heightmap.ComputeDelayedLod(patches);
        for (int patch : patches)
            FUZZ_CHECK(patch >= 0 && patch < heightmap.GetTotalPatchCount());
    }
}

void Alphamaps(TerrainData& terrain, BlockInput& input, bool write)
{
    SplatDatabase& splats = terrain.GetSplatDatabase();
    const int resolution = splats.GetAlphamapResolution();
    const int layers = static_cast<int>(splats.GetSplatPrototypes().size());
    const TerrainBlock block = ReadBlock(input, resolution, resolution);
    if (!write)
    {
        if (!AlphamapBlockInside(splats, block))
            return;
        std::vector<float> read(Cells(block, layers));
        splats.GetAlphamaps(block.x, block.y, block.width, block.height, read.data());
        return;
    }
    const BlockArray array = ReadArray(input, block, layers);
    if (!AlphamapBlockInside(splats, block) || !BlockArrayShapeMatches(block, array.lengths, layers))
        return;
    splats.SetAlphamaps(block.x, block.y, block.width, block.height, array.floats.data());
}

void DetailLayers(TerrainData& terrain, BlockInput& input, bool write)
{
    DetailDatabase& details = terrain.GetDetailDatabase();
    const int resolution = details.GetResolution();
    const int prototypes = static_cast<int>(details.GetDetailPrototypes().size());
    const TerrainBlock block = ReadBlock(input, resolution, resolution);
    const int layer = static_cast<std::int8_t>(input.Byte()) % 4;
    if (!write)
    {
        if (!DetailBlockInside(details, block))
            return;
        std::vector<int> read(Cells(block), 0);
        details.GetLayer(block.x, block.y, block.width, block.height, layer, read.data());
        for (int value : read)
            FUZZ_CHECK(value >= 0 && value <= 255);
        return;
    }
    const BlockArray array = ReadArray(input, block, -1);
    if (!DetailBlockInside(details, block) || !BlockArrayShapeMatches(block, array.lengths))
        return;
    details.SetLayers(block.x, block.y, block.width, block.height, layer, array.ints.data());
    if (layer < 0 || layer >= prototypes)
        return;
    std::vector<int> read(Cells(block), -1);
    details.GetLayer(block.x, block.y, block.width, block.height, layer, read.data());
    for (std::size_t i = 0; i < read.size(); ++i)
        FUZZ_CHECK(read[i] == std::clamp(array.ints[i], 0, 255));
}

void SupportedLayers(TerrainData& terrain, BlockInput& input)
{
    const DetailDatabase& details = terrain.GetDetailDatabase();
    const int resolution = details.GetResolution();
    const TerrainBlock block = ReadBlock(input, resolution, resolution);
    const int count = details.GetSupportedLayers(block.x, block.y, block.width, block.height, nullptr);
    std::array<int, 256> layers{};
    const int filled = details.GetSupportedLayers(block.x, block.y, block.width, block.height, layers.data());
    FUZZ_CHECK(count == filled && count >= 0 && count <= static_cast<int>(layers.size()));
    for (int i = 0; i < count; ++i)
    {
        FUZZ_CHECK(layers[i] >= 0 && layers[i] < static_cast<int>(details.GetDetailPrototypes().size()));
        FUZZ_CHECK(i == 0 || layers[i - 1] < layers[i]);
    }
}

void AlphamapTexture(TerrainData& terrain, BlockInput& input)
{
    const SplatDatabase& splats = terrain.GetSplatDatabase();
    const int index = static_cast<std::int8_t>(input.Byte()) % 8;
    // The binding refuses indices outside the list; inside it a texture may still be none.
    if (index >= 0 && static_cast<std::size_t>(index) < splats.GetAlphaTextures().size())
        (void)splats.GetAlphamapTexture(index);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartNullDeviceFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BlockInput input(data, size);
    auto* terrain = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // A grid of 33 or 65 samples, alphamaps of 16 to 79 texels, details at the grid's cell
    // count times 1 or 2, up to 6 splat layers and 3 detail prototypes.
    terrain->GetHeightmap().SetResolution((input.Byte() & 1) != 0 ? 65 : 33);
    terrain->GetHeightmap().SetSize(Vector3f{64.0f, 20.0f, 64.0f});
    const int alphamapResolution = 16 + input.Byte() % 64;
    const int cells = terrain->GetHeightmap().GetWidth() - 1;
    terrain->Init(alphamapResolution, cells * (1 + input.Byte() % 2), 16);
    terrain->GetSplatDatabase().SetSplatPrototypes(std::vector<SplatPrototype>(input.Byte() % 7));
    terrain->GetDetailDatabase().SetDetailPrototypes(std::vector<DetailPrototype>(input.Byte() % 4));

    for (int operation = 0; operation < kMostOperations && !input.Empty(); ++operation)
    {
        switch (input.Byte() % 9)
        {
        case 0:
            Heights(*terrain, input, false);
            break;
        case 1:
            Heights(*terrain, input, true);
            break;
        case 2:
            Alphamaps(*terrain, input, false);
            break;
        case 3:
            Alphamaps(*terrain, input, true);
            break;
        case 4:
            DetailLayers(*terrain, input, false);
            break;
        case 5:
            DetailLayers(*terrain, input, true);
            break;
        case 6:
            SupportedLayers(*terrain, input);
            break;
        case 7:
            AlphamapTexture(*terrain, input);
            break;
        default:
            terrain->GetDetailDatabase().ResetDirtyDetails();
            break;
        }
    }
    // The alphamap textures are objects of their own, which the terrain data does not
    // destroy with itself: left alive, every input would add its textures to the next.
    for (const PPtr<Texture2D>& texture : terrain->GetSplatDatabase().GetAlphaTextures())
        DestroySingleObject(texture.Resolve());
    DestroySingleObject(terrain);
    return 0;
}
