/*
 * Stores a terrain's heights as a grid of 16-bit samples, answers height, normal and slope queries
 * on it, and keeps a per-patch error and height range for every level of detail. A change writes
 * the samples first, then brings the physics field, the colliders and the patch data into line,
 * and marks the owner dirty and tells its users last. Samples lie in m_Heights at x * m_Height +
 * y, and m_Scale turns grid steps and sample fractions into world units. Patch data sits in flat
 * lists ordered by GetPatchIndex, finest level first. Delayed edits mark patch errors with
 * infinity, and ComputeDelayedLod later finds those marks and does the work.
 */
#include "Runtime/Terrain/Heightmap.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace
{
constexpr float kInverseMaximumSample = 1.0f / Heightmap::kMaximumSample;
// Infinity marks an entry of m_PrecomputedError as waiting for ComputeDelayedLod, so no second
// list of pending patches has to be kept in step.
constexpr float kPendingError = std::numeric_limits<float>::infinity();
// Normalized coordinates scaled past this lie far outside any grid; keeping them within it
// keeps the float-to-integer step defined.
constexpr float kCoordinateLimit = 1073741824.0f;

int GridSizeForLevels(int levels)
{
    // Neighbouring patches share their border samples, hence the single + 1: one level gives 16 *
    // 2 + 1 = 33 samples a side, 11 levels give 32769.
    return Heightmap::kPatchSteps * (1 << levels) + 1;
}

// A scaled coordinate as a whole cell and the fraction into it; NaN counts as 0.
void SplitCoordinate(float normalized, int samples, int& cell, float& fraction)
{
    float scaled = normalized * static_cast<float>(samples - 1);
    // NaN has to go before the clamp and the cast, since casting NaN to an integer is undefined.
    if (std::isnan(scaled))
        scaled = 0.0f;
    scaled = Clamp(scaled, -kCoordinateLimit, kCoordinateLimit);
    // The cast drops the fraction: 0.4 on a 33-sample side scales to 12.8, which is cell 12 and
    // fraction 0.8. A coordinate of 1 gives cell 32 and fraction 0, the last sample, so callers
    // must handle a cell with no right-hand neighbour.
    cell = static_cast<int>(scaled);
    fraction = scaled - static_cast<float>(cell);
}

// A sample in world units, worked out in float or (where float overflows) in double.
template <class Number = float>
Number SampleToHeight(std::int16_t sample, float heightScale)
{
    // With a height scale of 100, sample 16383 gives 50. The product comes before the division, so
    // a huge scale can overflow float even where the quotient would fit.
    return static_cast<Number>(sample) * static_cast<Number>(heightScale) / Heightmap::kMaximumSample;
}

// The horizontal spacings a slope is measured over, checked once for a whole query: a zero
// or broken spacing has no slope to measure.
struct SlopeSpacing
{
    explicit SlopeSpacing(const Vector3f& scale)
        : x(scale.x), z(scale.z), hasX(std::isfinite(scale.x) && scale.x != 0.0f),
          hasZ(std::isfinite(scale.z) && scale.z != 0.0f)
    {
    }
    float x, z;
    bool hasX, hasZ;
};

// The normal at the sample whose 3 x 3 neighbourhood starts at heights[i][j] (world units,
// indexed [x][z]): a Sobel gradient with an up component of 5, gentler than the exact Sobel
// one (whose y would be 8); up where it is undefined.
template <std::size_t Size>
inline Vector3f NeighbourhoodNormal(const float (*heights)[Size], int i, int j, const SlopeSpacing& spacing)
{
    // Each pointer is one x column of three z samples, so dx compares the right column with the
    // left one, and dz compares the far ends of all three columns with their near ends.
    const float* left = heights[i];
    const float* middle = heights[i + 1];
    const float* right = heights[i + 2];
    float dx = right[j] + 2.0f * right[j + 1] + right[j + 2] - left[j] - 2.0f * left[j + 1] - left[j + 2];
    float dz = left[j + 2] + 2.0f * middle[j + 2] + right[j + 2] - left[j] - 2.0f * middle[j] - right[j];
    // The weights sum to 4 a side across two cells, so heights that rise 1 per sample at spacing 1
    // give dx = 8 and a normal along (-8, 5, 0). A direction without a usable spacing counts as
    // flat.
    dx = spacing.hasX ? dx / spacing.x : 0.0f;
    dz = spacing.hasZ ? dz / spacing.z : 0.0f;
    const Vector3f normal = NormalizeSafe(Vector3f{-dx, 5.0f, -dz});
    return IsFinite(normal) ? normal : Vector3f{0.0f, 1.0f, 0.0f};
}

bool IsPendingError(float error)
{
    // The sign test keeps negative infinity from counting as the mark.
    return std::isinf(error) && error > 0.0f;
}
} // namespace

Heightmap::~Heightmap()
{
    // The list only points at colliders it does not own, so clearing it destroys none of them; the
    // height field is owned and is released next.
    m_Colliders.clear();
    ReleasePhysicsHeightField();
}

void Heightmap::ReleasePhysicsHeightField()
{
    if (m_PhysicsHeightField == nullptr)
        return;
    // When the physics kit is already gone there is nothing to release the field through, and the
    // pointer is simply dropped.
    if (PhysicsSDK* sdk = GetPhysicsSDK())
        sdk->ReleaseHeightField(m_PhysicsHeightField);
    m_PhysicsHeightField = nullptr;
}

PhysicsHeightField* Heightmap::GetPhysicsHeightField()
{
    PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr || m_Heights.empty())
        return nullptr;
    // An existing field is reloaded with the whole grid on each call, so this is not a cheap
    // getter; GetExistingPhysicsHeightField reads the pointer alone. The field must already have
    // the grid's size, which is why SetResolution releases it first.
    if (m_PhysicsHeightField != nullptr)
    {
        sdk->ReplaceHeightFieldBlock(m_PhysicsHeightField, 0, 0, m_Width, m_Height, m_Heights.data());
        return m_PhysicsHeightField;
    }
    PhysicsHeightFieldDesc desc;
    // Rows run along x because samples with the same x are contiguous in m_Heights.
    desc.rows = m_Width;
    desc.columns = m_Height;
    desc.samples = m_Heights.data();
    // The material goes in only when the field is created; the reload above passes samples alone.
    desc.materialIndex = GetMaterialIndex();
    m_PhysicsHeightField = sdk->CreateHeightField(desc);
    return m_PhysicsHeightField;
}

void Heightmap::UpdatePhysics()
{
    // The field is brought up to date first, so that the colliders are re-created against the
    // current samples.
    GetPhysicsHeightField();
    RecreateColliders();
}

std::uint16_t Heightmap::GetMaterialIndex() const
{
    const PhysicMaterial* material = m_DefaultPhysicMaterial.Resolve();
    return material != nullptr ? material->GetMaterialIndex() : 0;
}

void Heightmap::AddCollider(TerrainCollider& collider)
{
    // A collider is listed once however often it is added, so RecreateColliders creates it once
    // per change.
    if (std::find(m_Colliders.begin(), m_Colliders.end(), &collider) == m_Colliders.end())
        m_Colliders.push_back(&collider);
}

void Heightmap::RemoveCollider(TerrainCollider& collider)
{
    m_Colliders.erase(std::remove(m_Colliders.begin(), m_Colliders.end(), &collider), m_Colliders.end());
}

void Heightmap::RecreateColliders()
{
    // Re-creating unlinks and relinks each collider: walk a copy.
    const std::vector<TerrainCollider*> colliders = m_Colliders;
    for (TerrainCollider* collider : colliders)
        collider->Create();
}

void Heightmap::CleanupColliders()
{
    // A copy is walked here too, so a collider that removes itself during Cleanup cannot disturb
    // the loop.
    const std::vector<TerrainCollider*> colliders = m_Colliders;
    for (TerrainCollider* collider : colliders)
        collider->Cleanup();
    m_Colliders.clear();
}

Vector3f Heightmap::GetSize() const
{
    // A side has one cell fewer than samples: 33 samples at spacing 2 span 64 units. The max keeps
    // an empty grid at 0 instead of a negative size.
    return Vector3f{static_cast<float>(std::max(m_Width - 1, 0)) * m_Scale.x, m_Scale.y,
                    static_cast<float>(std::max(m_Height - 1, 0)) * m_Scale.z};
}

int Heightmap::GetPatchIndex(int x, int y, int level) const
{
    // Skips all the finer levels, level k holding 4^(m_Levels - k) patches, then counts row by row
    // within the level. With m_Levels = 2, patch (1, 0) of level 1 is 16 + 0 * 2 + 1 = 17.
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + y * (1 << (m_Levels - level)) + x;
}

int Heightmap::GetTotalPatchCount() const
{
    // The range check keeps the shifts in GetPatchIndex defined for level counts that came from
    // loaded data.
    if (m_Levels < 0 || m_Levels > kMaximumLevels)
        return 0;
    // The coarsest level is a single patch and comes last, so its index plus one is the total: 16
    // + 4 + 1 = 21 for two levels.
    return GetPatchIndex(0, 0, m_Levels) + 1;
}

int Heightmap::GetAdjustedSize(int resolution)
{
    // Finds the smallest power of two that reaches resolution / 17, with at least one level. 100
    // gives 5, rounded up to 8, so 129 samples; 513 gives 30, rounded up to 32, so 513 again. Zero
    // and negative resolutions end at 33.
    const int quotient = std::max(resolution, 0) / 17;
    int levels = 0;
    while ((1 << levels) < quotient && levels < kMaximumLevels)
        ++levels;
    return GridSizeForLevels(std::max(levels, 1));
}

bool Heightmap::BlockInsideGrid(int xBase, int yBase, int width, int height) const
{
    // The sums are made in long long so that a large base plus a large width cannot wrap around
    // and pass. Empty blocks are accepted, even right at the far edge.
    if (xBase >= 0 && yBase >= 0 && width >= 0 && height >= 0 && static_cast<long long>(xBase) + width <= m_Width &&
        static_cast<long long>(yBase) + height <= m_Height)
        return true;
    ErrorString("The block of heights lies outside the heightmap");
    return false;
}

float Heightmap::SampleHeight(int x, int y) const
{
    // An empty grid has to leave before the clamps, whose upper bound would be -1.
    if (m_Heights.empty())
        return 0.0f;
    x = Clamp(x, 0, m_Width - 1);
    y = Clamp(y, 0, m_Height - 1);
    return SampleToHeight(m_Heights[static_cast<std::size_t>(x) * static_cast<std::size_t>(m_Height) + y], m_Scale.y);
}

float Heightmap::GetHeight(int x, int y) const
{
    return SampleHeight(x, y);
}

bool Heightmap::GetHeights(int xBase, int yBase, int width, int height, float* output) const
{
    if (!BlockInsideGrid(xBase, yBase, width, height))
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // The output has x fastest while the storage has y fastest, so the block is
            // transposed: on a 33-sample grid with base (0, 0), i = 2 and j = 1 read sample 2 * 33
            // + 1 = 67. The values are fractions of the full height and do not depend on m_Scale.
            const std::size_t sample = static_cast<std::size_t>(xBase + i) * static_cast<std::size_t>(m_Height) + yBase + j;
            output[static_cast<std::size_t>(j) * width + i] = m_Heights[sample] * kInverseMaximumSample;
        }
    return true;
}

float Heightmap::GetInterpolatedHeight(float x, float z) const
{
    if (m_Heights.empty())
        return 0.0f;
    int ix, iz;
    float tx, tz;
    SplitCoordinate(x, m_Width, ix, tx);
    SplitCoordinate(z, m_Height, iz, tz);
    const float scale = m_Scale.y;
    const std::int16_t* samples = m_Heights.data();
    const std::size_t column = static_cast<std::size_t>(m_Height);
    // Inside the grid the four corners are read in place; at and past its edges they are
    // clamped one by one.
    const std::int16_t* cell;
    // These are offsets from the cell's corner to its neighbours in x and z. At a far edge they
    // become 0, so the edge sample is used again instead of one beyond the grid.
    std::size_t right, up;
    if (ix >= 0 && iz >= 0 && ix < m_Width - 1 && iz < m_Height - 1)
    {
        cell = samples + static_cast<std::size_t>(ix) * column + iz;
        right = column;
        up = 1;
    }
    else
    {
        const int x0 = Clamp(ix, 0, m_Width - 1), z0 = Clamp(iz, 0, m_Height - 1);
        cell = samples + static_cast<std::size_t>(x0) * column + z0;
        // Clamping keeps order, so the difference is 0 or 1 and converts to an unsigned offset
        // without wrapping.
        right = (Clamp(ix + 1, 0, m_Width - 1) - x0) * column;
        up = Clamp(iz + 1, 0, m_Height - 1) - z0;
    }
    // Each cell is two triangles split along its diagonal from (ix, iz) to (ix + 1, iz + 1).
    const auto interpolate = [&](auto zero) {
        using Number = decltype(zero);
        const auto height = [&](std::size_t offset) { return SampleToHeight<Number>(cell[offset], scale); };
        const Number h00 = height(0);
        const Number h11 = height(right + up);
        // With h00 = 0, h10 = 10, h11 = 30, tx = 0.5 and tz = 0.25 the height is 0 + 0.5 * 10 +
        // 0.25 * 20 = 10. On the diagonal both formulas come to h00 + t * (h11 - h00), so the two
        // triangles meet without a step.
        if (tz < tx)
        {
            const Number h10 = height(right);
            return h00 + tx * (h10 - h00) + tz * (h11 - h10);
        }
        const Number h01 = height(up);
        return h00 + tz * (h01 - h00) + tx * (h11 - h01);
    };
    // A height scale near the float range makes heights, or their differences, overflow to
    // infinity, and inf - inf would make the height NaN; such a height is worked out again in
    // double, which holds them all. Every other height is the float sum it always was.
    const float height = interpolate(0.0f);
    return std::isnan(height) ? static_cast<float>(interpolate(0.0)) : height;
}

Vector3f Heightmap::NormalFromNeighbourhood(const float heights[3][3], const Vector3f& scale)
{
    return NeighbourhoodNormal(heights, 0, 0, SlopeSpacing(scale));
}

Vector3f Heightmap::GetInterpolatedNormal(float x, float z) const
{
    int ix, iz;
    float tx, tz;
    SplitCoordinate(x, m_Width, ix, tx);
    SplitCoordinate(z, m_Height, iz, tz);
    // The 4 x 4 samples around the cell, [x][z] from (ix - 1, iz - 1), feed the normals of
    // its four corners.
    float heights[4][4];
    if (m_Heights.empty())
    {
        for (auto& row : heights)
            std::fill(std::begin(row), std::end(row), 0.0f);
    }
    else
    {
        const float scale = m_Scale.y;
        const std::int16_t* samples = m_Heights.data();
        const std::size_t column = static_cast<std::size_t>(m_Height);
        // The window reaches from ix - 1 to ix + 2, so direct reads need one sample to spare
        // before the cell and one after it. Nearer the edges each index is clamped and border
        // samples repeat.
        if (ix >= 1 && iz >= 1 && ix < m_Width - 2 && iz < m_Height - 2)
        {
            const std::int16_t* corner = samples + static_cast<std::size_t>(ix - 1) * column + (iz - 1);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    heights[i][j] = SampleToHeight(corner[i * column + j], scale);
        }
        else
        {
            for (int i = 0; i < 4; ++i)
            {
                const std::int16_t* row =
                    samples + static_cast<std::size_t>(Clamp(ix - 1 + i, 0, m_Width - 1)) * column;
                for (int j = 0; j < 4; ++j)
                    heights[i][j] = SampleToHeight(row[Clamp(iz - 1 + j, 0, m_Height - 1)], scale);
            }
        }
    }
    const SlopeSpacing spacing(m_Scale);
    // The four 3 x 3 windows overlap inside the 4 x 4 block; starting at (1, 0), for example,
    // centres the window on sample (ix + 1, iz).
    const Vector3f n00 = NeighbourhoodNormal(heights, 0, 0, spacing);
    const Vector3f n10 = NeighbourhoodNormal(heights, 1, 0, spacing);
    const Vector3f n01 = NeighbourhoodNormal(heights, 0, 1, spacing);
    const Vector3f n11 = NeighbourhoodNormal(heights, 1, 1, spacing);
    const Vector3f near = n00 + (n10 - n00) * tx;
    const Vector3f far = n01 + (n11 - n01) * tx;
    // Blending unit vectors shortens them, so the result is normalized again; a zero or broken
    // result becomes straight up.
    const Vector3f normal = NormalizeSafe(near + (far - near) * tz);
    return IsFinite(normal) && SquaredLength(normal) > 0.0f ? normal : Vector3f{0.0f, 1.0f, 0.0f};
}

float Heightmap::GetSteepness(float x, float z) const
{
    // Rounding can leave the component slightly above 1, for which acos would return NaN. Flat
    // ground gives 0 degrees.
    const float up = Clamp(GetInterpolatedNormal(x, z).y, -1.0f, 1.0f);
    return std::acos(up) * (180.0f / 3.14159265358979f);
}

float Heightmap::GetMaximumHeightError(int x, int y, int level) const
{
    // The level is checked before it is used in a shift. Patches outside the hierarchy report 0,
    // while a pending patch reports infinity.
    if (level < 0 || level > m_Levels || x < 0 || y < 0 || x >= (1 << (m_Levels - level)) ||
        y >= (1 << (m_Levels - level)))
        return 0.0f;
    const int index = GetPatchIndex(x, y, level);
    return static_cast<std::size_t>(index) < m_PrecomputedError.size() ? m_PrecomputedError[index] : 0.0f;
}

AABB Heightmap::GetBounds(int x, int y, int level) const
{
    // The box is relative to the terrain's corner. At level 1 with spacing 2, patch x = 1 runs
    // from 32 * 1 * 2 = 64 to 128.
    const float steps = static_cast<float>(kPatchSteps * (1 << Clamp(level, 0, kMaximumLevels)));
    float minimum = 0.0f;
    float maximum = 0.0f;
    const int index = GetPatchIndex(x, y, level);
    if (index >= 0 && static_cast<std::size_t>(index) * 2 + 1 < m_MinMaxPatchHeights.size())
    {
        // The stored range is a fraction of the full height, so m_Scale.y is applied here. Without
        // an entry the box is flat at height 0.
        minimum = m_MinMaxPatchHeights[index * 2];
        maximum = m_MinMaxPatchHeights[index * 2 + 1];
    }
    const MinMaxAABB box(Vector3f{steps * x * m_Scale.x, minimum * m_Scale.y, steps * y * m_Scale.z},
                         Vector3f{steps * (x + 1) * m_Scale.x, maximum * m_Scale.y, steps * (y + 1) * m_Scale.z});
    AABB bounds;
    bounds.FromMinMaxAABB(box);
    return bounds;
}

void Heightmap::ResizeGrid(int levels)
{
    // The level count is set first because GetTotalPatchCount reads it to size the lists. Zeroed
    // errors and ranges are already right for a flat grid.
    m_Levels = levels;
    m_Width = m_Height = GridSizeForLevels(levels);
    m_Heights.assign(static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height), 0);
    const std::size_t patches = static_cast<std::size_t>(GetTotalPatchCount());
    m_PrecomputedError.assign(patches, 0.0f);
    m_MinMaxPatchHeights.assign(patches * 2, 0.0f);
}

void Heightmap::SetResolution(int resolution)
{
    const int size = GetAdjustedSize(resolution);
    // GetAdjustedSize returns a size that some level count from 1 up matches exactly, so the loop
    // ends on it.
    int levels = 1;
    while (GridSizeForLevels(levels) < size)
        ++levels;
    // All heights are lost here, and m_Scale stays as it was: going from 33 to 65 samples doubles
    // the horizontal size until SetSize is called.
    ResizeGrid(levels);
    // A field of another size is made anew; the old one goes with the shapes on it.
    if (m_PhysicsHeightField != nullptr)
    {
        ReleasePhysicsHeightField();
        GetPhysicsHeightField();
    }
    RecreateColliders();
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kHeightmapChanged);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // Turns a total size into a spacing per cell, so 64 units over 33 samples give 2. The max
    // avoids dividing by zero on an empty grid.
    m_Scale = Vector3f{size.x / static_cast<float>(std::max(m_Width - 1, 1)), size.y,
                       size.z / static_cast<float>(std::max(m_Height - 1, 1))};
    // Patch errors are in world units, so a new height scale makes all of them stale; this also
    // replaces pending marks with computed values.
    RecomputeAllPatches();
    if (m_PhysicsHeightField != nullptr)
        GetPhysicsHeightField();
    RecreateColliders();
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(TerrainData::kHeightmapChanged);
}

bool Heightmap::SetHeights(int xBase, int yBase, int width, int height, const float* input, bool delay)
{
    // A null input is accepted only for an empty block, which writes no samples yet still marks
    // the owner dirty and tells the users.
    if (!BlockInsideGrid(xBase, yBase, width, height) || (input == nullptr && width > 0 && height > 0))
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // For example, 0.25 scales to 8191.5 and is stored as 8192.
            const float scaled = input[static_cast<std::size_t>(j) * width + i] * kMaximumSample;
            // Rounded half away from zero, negatives and NaN to 0, the top clamped.
            std::int16_t sample = 0;
            if (scaled >= static_cast<float>(kMaximumSample))
                sample = kMaximumSample;
            else if (scaled > 0.0f)
                sample = static_cast<std::int16_t>(std::lround(scaled));
            m_Heights[static_cast<std::size_t>(xBase + i) * static_cast<std::size_t>(m_Height) + yBase + j] = sample;
        }
    if (m_PhysicsHeightField != nullptr && width > 0 && height > 0)
    {
        // The changed block, row after row of x, as the field takes it.
        std::vector<std::int16_t> block(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int i = 0; i < width; ++i)
            std::copy_n(&m_Heights[static_cast<std::size_t>(xBase + i) * static_cast<std::size_t>(m_Height) + yBase],
                        height, &block[static_cast<std::size_t>(i) * height]);
        if (PhysicsSDK* sdk = GetPhysicsSDK())
            sdk->ReplaceHeightFieldBlock(m_PhysicsHeightField, xBase, yBase, width, height, block.data());
        RecreateColliders();
    }
    RecomputePatches(xBase, yBase, width, height, delay);
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(delay ? TerrainData::kDelayedHeightmapUpdate : TerrainData::kHeightmapChanged);
    return true;
}

void Heightmap::RecomputePatches(int xBase, int yBase, int width, int height, bool delay)
{
    const long long xEnd = static_cast<long long>(xBase) + width;
    const long long yEnd = static_cast<long long>(yBase) + height;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const long long step = 1LL << level;
        const int patches = 1 << (m_Levels - level);
        for (int y = 0; y < patches; ++y)
        {
            const long long y0 = kPatchSteps * step * y;
            // The reach goes one coarse step past the patch.
            if (!(y0 + 17 * step >= yBase && yEnd >= y0))
                continue;
            for (int x = 0; x < patches; ++x)
            {
                const long long x0 = kPatchSteps * step * x;
                if (!(x0 + 17 * step >= xBase && xEnd >= x0))
                    continue;
                if (delay)
                    m_PrecomputedError[GetPatchIndex(x, y, level)] = kPendingError;
                else
                    ComputePatch(level, x, y);
            }
        }
    }
    m_Owner->SetDirty();
}

void Heightmap::RecomputeAllPatches()
{
    const std::size_t patches = static_cast<std::size_t>(GetTotalPatchCount());
    // The lists are resized before the empty check, so they match the level count either way.
    m_PrecomputedError.assign(patches, 0.0f);
    m_MinMaxPatchHeights.assign(patches * 2, 0.0f);
    if (m_Heights.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = 1 << (m_Levels - level);
        for (int y = 0; y < count; ++y)
            for (int x = 0; x < count; ++x)
                ComputePatch(level, x, y);
    }
}

void Heightmap::ComputePatch(int level, int x, int y)
{
    // A patch covers 16 * step cells a side but keeps only every step-th sample, which gives 17 x
    // 17 at any level.
    const int step = 1 << level;
    const int x0 = kPatchSteps * step * x;
    const int y0 = kPatchSteps * step * y;
    float coarse[kPatchSteps + 1][kPatchSteps + 1];
    // The starting values are 32767 and -32768, the limits of a 16-bit sample, so whatever sample
    // comes first fits the range.
    int minimumSample = kMaximumSample + 1;
    int maximumSample = -kMaximumSample - 2;
    for (int i = 0; i <= kPatchSteps; ++i)
        for (int j = 0; j <= kPatchSteps; ++j)
        {
            const int sx = Clamp(x0 + step * i, 0, m_Width - 1);
            const int sy = Clamp(y0 + step * j, 0, m_Height - 1);
            const int sample = m_Heights[static_cast<std::size_t>(sx) * static_cast<std::size_t>(m_Height) + sy];
            minimumSample = std::min(minimumSample, sample);
            maximumSample = std::max(maximumSample, sample);
            coarse[i][j] = SampleHeight(sx, sy);
        }

    float error = 0.0f;
    // Level 0 uses the samples themselves, so its error stays 0. Coarser levels compare a bilinear
    // surface through the coarse samples with each full-resolution sample and keep the largest
    // gap.
    if (level > 0)
    {
        const float inverseStep = 1.0f / static_cast<float>(step);
        const int samples = kPatchSteps * step;
        for (int l = 0; l <= samples; ++l)
        {
            const int ci = l >> level;
            // On the last row ci is already 16, so the neighbour is held at 16 and fi is 0.
            // Elsewhere, at level 2, l = 6 gives ci = 1 and fi = (6 - 4) * 0.25 = 0.5.
            const int ci1 = std::min(ci + 1, kPatchSteps);
            const float fi = static_cast<float>(l - (ci << level)) * inverseStep;
            for (int k = 0; k <= samples; ++k)
            {
                const int ck = k >> level;
                const int ck1 = std::min(ck + 1, kPatchSteps);
                const float fk = static_cast<float>(k - (ck << level)) * inverseStep;
                const float near = coarse[ci][ck] + (coarse[ci1][ck] - coarse[ci][ck]) * fi;
                const float far = coarse[ci][ck1] + (coarse[ci1][ck1] - coarse[ci][ck1]) * fi;
                const float surface = near + (far - near) * fk;
                error = std::max(error, std::fabs(surface - SampleHeight(x0 + l, y0 + k)));
            }
        }
    }
    const int index = GetPatchIndex(x, y, level);
    // Writing a computed error also clears a pending mark.
    m_PrecomputedError[index] = error;
    // The range in heights divided by the terrain's height, taken from the samples so that a
    // zero height gives 0 rather than 0 / 0.
    m_MinMaxPatchHeights[index * 2] = minimumSample * kInverseMaximumSample;
    m_MinMaxPatchHeights[index * 2 + 1] = maximumSample * kInverseMaximumSample;
}

bool Heightmap::PatchFromIndex(int index, int& level, int& x, int& y) const
{
    // Undoes GetPatchIndex by taking off one level's patches at a time: with m_Levels = 2, index
    // 17 leaves 1 after the 16 finest, which is level 1, patch (1, 0). The index must not be
    // negative.
    for (level = 0; level <= m_Levels; ++level)
    {
        const int side = 1 << (m_Levels - level);
        if (index < side * side)
        {
            y = index / side;
            x = index % side;
            return true;
        }
        index -= side * side;
    }
    return false;
}

void Heightmap::ComputeDelayedLod(std::vector<int>& recomputed)
{
    recomputed.clear();
    const int patches = std::min(GetTotalPatchCount(), static_cast<int>(m_PrecomputedError.size()));
    for (int index = 0; index < patches; ++index)
    {
        if (!IsPendingError(m_PrecomputedError[index]))
            continue;
        int level, x, y;
        if (!PatchFromIndex(index, level, x, y))
            break;
        ComputePatch(level, x, y);
        recomputed.push_back(index);
    }
    // Users are not notified here; the caller learns from the list which patches changed.
    if (!recomputed.empty())
        m_Owner->SetDirty();
}

void Heightmap::ValidateAfterLoad()
{
    // The level count is tested first, so GridSizeForLevels never shifts by a loaded value that is
    // out of range.
    const bool levelsInRange = m_Levels >= 1 && m_Levels <= kMaximumLevels;
    if (!levelsInRange || m_Width != GridSizeForLevels(m_Levels) || m_Height != m_Width ||
        m_Heights.size() != static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height))
    {
        ErrorString("Terrain heightmap sizes do not agree; the heightmap becomes a flat 33 x 33 grid");
        ResizeGrid(1);
        // The old field has the wrong size for the new grid; the next GetPhysicsHeightField call
        // makes another.
        ReleasePhysicsHeightField();
    }
    // The scale is repaired before the patches are recomputed, because their errors are multiplied
    // by it.
    if (!IsFinite(m_Scale))
    {
        ErrorString("Terrain heightmap scale is not finite; its broken parts become 0");
        m_Scale = Vector3f{std::isfinite(m_Scale.x) ? m_Scale.x : 0.0f, std::isfinite(m_Scale.y) ? m_Scale.y : 0.0f,
                           std::isfinite(m_Scale.z) ? m_Scale.z : 0.0f};
    }
    const std::size_t patches = static_cast<std::size_t>(GetTotalPatchCount());
    // Only the list lengths are compared, so loaded lists of the right length are kept as they
    // are.
    if (m_PrecomputedError.size() != patches || m_MinMaxPatchHeights.size() != patches * 2)
        RecomputeAllPatches();
}
