// QuarnEngine.TerrainData: the terrain asset's heights, splat layers, details and trees.
// Blocks cross as rectangular arrays [height, width] (with layers last for alphamaps) and
// are checked against their grid and array before the terrain sees them; tree instances
// cross as raw records, prototypes field by field.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/TerrainPrototypeConversion.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Terrain/TerrainBlocks.h"
#include "Runtime/Terrain/TerrainData.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{
// Carries script calls on a terrain asset to its heightmap and its splat, detail and tree
// databases. Apart from the constructor, the bindings resolve their object through TerrainOf
// first, so an object without a native terrain raises before the other arguments are judged. Block
// reads test the rectangle before they allocate the managed array, and block writes pass through
// CheckBlockArrayOrRaise before the elements are touched. Prototype writes check the elements,
// convert them into a local vector and replace the stored list only if the conversion succeeds.
// Height writes can be delayed, with ComputeDelayedLod as the separate second step.
constexpr const char* kHeightBlockError = "Trying to access out-of-bounds terrain height information.";
constexpr const char* kAlphamapBlockError = "Trying to access out-of-bounds terrain alphamap information.";
constexpr const char* kDetailBlockError = "Trying to access out-of-bounds terrain detail information.";
constexpr const char* kAlphamapTextureError = "Trying to access an out-of-bounds terrain alphamap texture.";

// Raises when the script object has no native terrain, so callers use the returned reference
// without a null test.
TerrainData& TerrainOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<TerrainData>(self);
}

// The lengths of a rectangular array of the given rank, outermost first.
template <std::size_t Rank>
std::array<std::uintptr_t, Rank> ArrayLengths(MonoArray* array)
{
    // Dimension 0 is the height and dimension 1 the width, so a float[50, 100] gives {50, 100}. An
    // alphamap array adds its layer count as the third length.
    std::array<std::uintptr_t, Rank> lengths{};
    for (std::size_t i = 0; i < Rank; ++i)
        lengths[i] = ScriptArrayDimensionLength(array, static_cast<int>(i));
    return lengths;
}

// A null array raises NullReferenceException, a block outside the grid or an array of
// another shape the engine exception with the text.
template <std::size_t Rank>
void CheckBlockArrayOrRaise(MonoArray* array, const TerrainBlock& block, bool inside, int layers, const char* error)
{
    // This test has to precede ArrayLengths, which reads the array. The caller has already worked
    // out "inside", but it is looked at only below, so a null array with an outside block still
    // raises the null reference.
    if (array == nullptr)
        RaiseNullReferenceFormatted("%s", "");
    const std::array<std::uintptr_t, Rank> lengths = ArrayLengths<Rank>(array);
    // Being inside the grid is not enough: the native side gets a bare element pointer and the
    // block's size, so the array must have that exact shape. A block 3 wide and 2 high goes with a
    // [2, 3] array, or [2, 3, 4] for alphamaps with four layers.
    if (!inside || !BlockArrayShapeMatches(block, lengths, layers))
        RaiseEngineException("%s", error);
}

// Each splat prototype counts as one layer. This number is the last dimension of alphamap arrays
// in both directions, so changing the prototype list changes the shape scripts must pass to
// Internal_SetAlphamaps.
int AlphamapLayers(const TerrainData& terrain)
{
    return static_cast<int>(terrain.GetSplatDatabase().GetSplatPrototypes().size());
}

// Shared body of the immediate and delayed height writes, which differ only in the flag handed on
// to the heightmap.
void SetHeightsFromScript(MonoObject* self, const TerrainBlock& block, MonoArray* heights, bool delay)
{
    TerrainData& terrain = TerrainOf(self);
    Heightmap& heightmap = terrain.GetHeightmap();
    // Heights have no layer dimension, so the layer count is passed as -1. Once this returns, the
    // array is non-null and fits the block, which the raw element pointer below relies on.
    CheckBlockArrayOrRaise<2>(heights, block, HeightBlockInside(heightmap, block), -1, kHeightBlockError);
    heightmap.SetHeights(block.x, block.y, block.width, block.height, ScriptArrayElements<float>(heights), delay);
}

// Can be null when the class is not in the cache; the treeInstances setter tests for that before
// it reads any records.
MonoClass* TreeInstanceClass()
{
    return CachedManagedClass(&ManagedClassCache::treeInstance);
}

// Null arrays of prototypes or elements raise NullReferenceException with an empty message
// before anything is converted.
void CheckElementsOrRaise(MonoArray* array)
{
    if (array == nullptr)
        RaiseNullReferenceFormatted("%s", "");
    // The elements are read as object references, so this suits arrays of classes such as the
    // prototypes, not arrays of value types such as tree instances.
    MonoObject* const* elements = ScriptArrayElements<MonoObject*>(array);
    const std::uint32_t count = ScriptArrayLength(array);
    // The first null element raises. An empty array passes, which lets a script clear a prototype
    // list by assigning one of length zero.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (elements[i] == nullptr)
            RaiseNullReferenceFormatted("%s", "");
    }
}
} // namespace

namespace script_bindings
{
// Creates the native terrain behind a newly constructed script object and ties the two together.
void TerrainData_ctor(MonoObject* self)
{
    auto* terrain = static_cast<TerrainData*>(
        CreateObjectOfClass(TerrainData::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered));
    // On failure the script object stays unbound, so later calls on it raise in TerrainOf.
    if (terrain == nullptr)
        return;
    // The resolution is set before binding, so the script object never refers to a terrain whose
    // heightmap has not been through this step.
    terrain->GetHeightmap().SetResolution(0);
    if (self != nullptr)
        BindScriptWrapper(AsScriptWrapper(self), terrain);
}

MonoObject* TerrainData_get_lightmap(MonoObject* self)
{
    return GetScriptWrapper(TerrainOf(self).GetLightmap());
}

// A null value is passed on as a null texture rather than raising, unlike a null self.
void TerrainData_set_lightmap(MonoObject* self, MonoObject* value)
{
    TerrainOf(self).SetLightmap(ScriptWrapperToNativeOrNull<Texture2D>(value));
}

void TerrainData_Init(MonoObject* self, std::int32_t alphamapResolution, std::int32_t detailResolution,
                      std::int32_t basemapResolution)
{
    TerrainOf(self).Init(alphamapResolution, detailResolution, basemapResolution);
}

void TerrainData_AddUser(MonoObject* self, MonoObject* user)
{
    TerrainOf(self).AddUser(ScriptWrapperToNativeOrNull<GameObject>(user));
}

void TerrainData_RemoveUser(MonoObject* self, MonoObject* user)
{
    TerrainOf(self).RemoveUser(ScriptWrapperToNativeOrNull<GameObject>(user));
}

// The flags are handed on as the script gave them, with no interpretation here.
void TerrainData_UpdateUsers(MonoObject* self, std::int32_t flags)
{
    TerrainOf(self).UpdateUsers(flags);
}

std::int32_t TerrainData_get_heightmapWidth(MonoObject* self)
{
    return TerrainOf(self).GetHeightmap().GetWidth();
}

// This is the heightmap's sample count along its second axis, not an elevation; elevations come
// from GetHeight and GetInterpolatedHeight.
std::int32_t TerrainData_get_heightmapHeight(MonoObject* self)
{
    return TerrainOf(self).GetHeightmap().GetLength();
}

void TerrainData_set_heightmapResolution(MonoObject* self, std::int32_t value)
{
    TerrainOf(self).GetHeightmap().SetResolution(value);
}

Vector3f TerrainData_get_heightmapScale(MonoObject* self)
{
    return TerrainOf(self).GetHeightmap().GetScale();
}

Vector3f TerrainData_get_size(MonoObject* self)
{
    return TerrainOf(self).GetHeightmap().GetSize();
}

void TerrainData_set_size(MonoObject* self, Vector3f value)
{
    TerrainOf(self).GetHeightmap().SetSize(value);
}

// Takes whole sample indices, while GetInterpolatedHeight, GetSteepness and GetInterpolatedNormal
// take floating-point positions.
float TerrainData_GetHeight(MonoObject* self, std::int32_t x, std::int32_t y)
{
    return TerrainOf(self).GetHeightmap().GetHeight(x, y);
}

float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    return TerrainOf(self).GetHeightmap().GetInterpolatedHeight(x, y);
}

MonoArray* TerrainData_GetHeights(MonoObject* self, std::int32_t xBase, std::int32_t yBase, std::int32_t width,
                                  std::int32_t height)
{
    const Heightmap& heightmap = TerrainOf(self).GetHeightmap();
    const TerrainBlock block{xBase, yBase, width, height};
    // This must come before the casts below: a negative width or height converted to std::size_t
    // would become an enormous array length.
    if (!HeightBlockInside(heightmap, block))
        RaiseEngineException("%s", kHeightBlockError);
    // Height comes first, so element [row, column] is the sample at x = xBase + column, y = yBase
    // + row.
    MonoArray* array = NewScriptArray2D(static_cast<std::size_t>(height), static_cast<std::size_t>(width),
                                        CachedManagedClass(&ManagedClassCache::systemSingle));
    // If the array could not be created, the copy is skipped and the script receives null.
    if (array != nullptr)
        heightmap.GetHeights(xBase, yBase, width, height, ScriptArrayElements<float>(array));
    return array;
}

void TerrainData_Internal_SetHeights(MonoObject* self, std::int32_t xBase, std::int32_t yBase, std::int32_t width,
                                     std::int32_t height, MonoArray* heights)
{
    SetHeightsFromScript(self, TerrainBlock{xBase, yBase, width, height}, heights, false);
}

std::int32_t TerrainData_GetAdjustedSize(MonoObject* self, std::int32_t size)
{
    // The result depends on the size alone. This call is kept for its check, so that an object
    // without a native terrain raises here as it does in the other bindings.
    TerrainOf(self);
    return Heightmap::GetAdjustedSize(size);
}

float TerrainData_GetSteepness(MonoObject* self, float x, float y)
{
    return TerrainOf(self).GetHeightmap().GetSteepness(x, y);
}

Vector3f TerrainData_GetInterpolatedNormal(MonoObject* self, float x, float y)
{
    return TerrainOf(self).GetHeightmap().GetInterpolatedNormal(x, y);
}

std::int32_t TerrainData_get_mipLevels(MonoObject* self)
{
    return TerrainOf(self).GetHeightmap().GetLevels();
}

float TerrainData_GetMaximumHeightError(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t level)
{
    return TerrainOf(self).GetHeightmap().GetMaximumHeightError(x, y, level);
}

// Writes the same block as Internal_SetHeights but asks the heightmap to delay the level-of-detail
// work, which a script then requests through ComputeDelayedLod.
void TerrainData_Internal_SetHeightsDelayLOD(MonoObject* self, std::int32_t xBase, std::int32_t yBase,
                                             std::int32_t width, std::int32_t height, MonoArray* heights)
{
    SetHeightsFromScript(self, TerrainBlock{xBase, yBase, width, height}, heights, true);
}

MonoArray* TerrainData_ComputeDelayedLod(MonoObject* self)
{
    std::vector<int> patches;
    // The heightmap fills the vector with patch numbers, which are then copied into a managed int
    // array. The vector is local, so the script cannot hold on to native memory.
    TerrainOf(self).GetHeightmap().ComputeDelayedLod(patches);
    return NewScriptArrayFromData(patches.data(), patches.size(), CachedManagedClass(&ManagedClassCache::systemInt32));
}

// Patches form a hierarchy in which each level up halves the number along a side, down to a single
// patch at the top level.
AABB TerrainData_GetBounds(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t level)
{
    const Heightmap& heightmap = TerrainOf(self).GetHeightmap();
    // A patch outside the hierarchy has empty bounds.
    const int levels = heightmap.GetLevels();
    // Level L has 1 << (levels - L) patches per side. With levels = 3, level 1 allows x and y from
    // 0 to 3, and level 3 only 0. The level is tested first, so the shift count is never negative.
    if (level < 0 || level > levels || x < 0 || y < 0 || x >= (1 << (levels - level)) || y >= (1 << (levels - level)))
        return AABB{};
    return heightmap.GetBounds(x, y, level);
}

std::int32_t TerrainData_GetTotalPatchCount(MonoObject* self)
{
    return TerrainOf(self).GetHeightmap().GetTotalPatchCount();
}

MonoObject* TerrainData_get_plantAtlasTexture(MonoObject* self)
{
    return GetScriptWrapper(TerrainOf(self).GetDetailDatabase().GetAtlas());
}

float TerrainData_get_wavingGrassStrength(MonoObject* self)
{
    return TerrainOf(self).GetDetailDatabase().GetWavingGrassStrength();
}

// The waving grass settings are stored and the asset marked changed; no user is told.
void TerrainData_set_wavingGrassStrength(MonoObject* self, float value)
{
    TerrainData& terrain = TerrainOf(self);
    DetailDatabase& details = terrain.GetDetailDatabase();
    // The database takes all four settings in one call, so the other three are read back and
    // passed again unchanged. Setting the strength to 0.5 sends 0.5 with the current amount, speed
    // and tint.
    details.SetWavingGrass(value, details.GetWavingGrassAmount(), details.GetWavingGrassSpeed(),
                           details.GetWavingGrassTint());
    terrain.SetDirty();
}

float TerrainData_get_wavingGrassAmount(MonoObject* self)
{
    return TerrainOf(self).GetDetailDatabase().GetWavingGrassAmount();
}

void TerrainData_set_wavingGrassAmount(MonoObject* self, float value)
{
    TerrainData& terrain = TerrainOf(self);
    DetailDatabase& details = terrain.GetDetailDatabase();
    // The amount is the second argument; the argument order is strength, amount, speed, tint in
    // all four setters.
    details.SetWavingGrass(details.GetWavingGrassStrength(), value, details.GetWavingGrassSpeed(),
                           details.GetWavingGrassTint());
    terrain.SetDirty();
}

float TerrainData_get_wavingGrassSpeed(MonoObject* self)
{
    return TerrainOf(self).GetDetailDatabase().GetWavingGrassSpeed();
}

void TerrainData_set_wavingGrassSpeed(MonoObject* self, float value)
{
    TerrainData& terrain = TerrainOf(self);
    DetailDatabase& details = terrain.GetDetailDatabase();
    details.SetWavingGrass(details.GetWavingGrassStrength(), details.GetWavingGrassAmount(), value,
                           details.GetWavingGrassTint());
    // Needed because the setting is stored through the detail database, while the changed mark
    // belongs to the terrain asset that owns it.
    terrain.SetDirty();
}

ColorRGBAf TerrainData_get_wavingGrassTint(MonoObject* self)
{
    return TerrainOf(self).GetDetailDatabase().GetWavingGrassTint();
}

void TerrainData_set_wavingGrassTint(MonoObject* self, ColorRGBAf value)
{
    TerrainData& terrain = TerrainOf(self);
    DetailDatabase& details = terrain.GetDetailDatabase();
    // Only the tint is new; the three numbers are read from the database just before the call, so
    // earlier changes to them survive.
    details.SetWavingGrass(details.GetWavingGrassStrength(), details.GetWavingGrassAmount(),
                           details.GetWavingGrassSpeed(), value);
    terrain.SetDirty();
}

// The detail grid has a single resolution for both axes, and the width is that value.
std::int32_t TerrainData_get_detailWidth(MonoObject* self)
{
    return TerrainOf(self).GetDetailDatabase().GetResolution();
}

void TerrainData_set_detailResolution(MonoObject* self, std::int32_t value)
{
    TerrainOf(self).GetDetailDatabase().SetDetailResolution(value);
}

ScriptBool TerrainData_IsPatchEmpty(MonoObject* self, std::int32_t x, std::int32_t y)
{
    return ToScriptBool(TerrainOf(self).GetDetailDatabase().IsPatchEmpty(x, y));
}

ScriptBool TerrainData_IsPatchDirty(MonoObject* self, std::int32_t x, std::int32_t y)
{
    return ToScriptBool(TerrainOf(self).GetDetailDatabase().IsPatchDirty(x, y));
}

void TerrainData_ResetDirtyDetails(MonoObject* self)
{
    TerrainOf(self).GetDetailDatabase().ResetDirtyDetails();
}

std::int32_t TerrainData_get_patchCount(MonoObject* self)
{
    return TerrainOf(self).GetDetailDatabase().GetPatchCount();
}

void TerrainData_RefreshPrototypes(MonoObject* self)
{
    TerrainOf(self).GetDetailDatabase().RefreshPrototypes();
}

// The array is built from the database's list by field conversion, so edits to it reach the
// terrain only when a script assigns it back.
MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    return DetailPrototypesToScript(TerrainOf(self).GetDetailDatabase().GetDetailPrototypes());
}

void TerrainData_set_detailPrototypes(MonoObject* self, MonoArray* value)
{
    TerrainData& terrain = TerrainOf(self);
    // A null array or element stops the call here, with the stored prototypes still untouched.
    CheckElementsOrRaise(value);
    // Converted whole before the database takes them.
    std::vector<DetailPrototype> prototypes;
    // If the conversion fails, the database keeps its earlier prototypes instead of receiving part
    // of a list.
    if (DetailPrototypesFromScript(value, prototypes))
        terrain.GetDetailDatabase().SetDetailPrototypes(prototypes);
}

// Asks the database twice: once without a buffer to learn the count, then again to collect the
// layer numbers.
MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, std::int32_t xBase, std::int32_t yBase,
                                          std::int32_t totalWidth, std::int32_t totalHeight)
{
    const DetailDatabase& details = TerrainOf(self).GetDetailDatabase();
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    MonoArray* array = NewScriptArray(CachedManagedClass(&ManagedClassCache::systemInt32),
                                      static_cast<std::size_t>(std::max(count, 0)));
    // With no layers in the area the script gets an array of length zero, not null; null comes
    // back only when the array could not be created.
    if (array == nullptr || count <= 0)
        return array;
    // The layers are bytes, so at most 256 of them.
    std::array<int, 256> layers{};
    const int filled = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, layers.data());
    // The smaller of the two counts bounds the copy, so it cannot run past the managed array,
    // which was sized from the first answer. If both calls report 3 layers, 12 bytes are copied.
    std::memcpy(ScriptArrayElements<std::int32_t>(array), layers.data(),
                sizeof(int) * static_cast<std::size_t>(std::min(filled, count)));
    return array;
}

MonoArray* TerrainData_GetDetailLayer(MonoObject* self, std::int32_t xBase, std::int32_t yBase, std::int32_t width,
                                      std::int32_t height, std::int32_t layer)
{
    const DetailDatabase& details = TerrainOf(self).GetDetailDatabase();
    const TerrainBlock block{xBase, yBase, width, height};
    // Tested before allocation for the same reason as in GetHeights: the dimensions are cast to
    // unsigned lengths next.
    if (!DetailBlockInside(details, block))
        RaiseEngineException("%s", kDetailBlockError);
    MonoArray* array = NewScriptArray2D(static_cast<std::size_t>(height), static_cast<std::size_t>(width),
                                        CachedManagedClass(&ManagedClassCache::systemInt32));
    if (array != nullptr)
        details.GetLayer(xBase, yBase, width, height, layer, ScriptArrayElements<int>(array));
    return array;
}

void TerrainData_Internal_SetDetailLayer(MonoObject* self, std::int32_t xBase, std::int32_t yBase,
                                         std::int32_t totalWidth, std::int32_t totalHeight, std::int32_t detailIndex,
                                         MonoArray* data)
{
    DetailDatabase& details = TerrainOf(self).GetDetailDatabase();
    const TerrainBlock block{xBase, yBase, totalWidth, totalHeight};
    // The array must be [totalHeight, totalWidth], since one call writes a single detail layer and
    // there is no layer dimension.
    CheckBlockArrayOrRaise<2>(data, block, DetailBlockInside(details, block), -1, kDetailBlockError);
    details.SetLayers(xBase, yBase, totalWidth, totalHeight, detailIndex, ScriptArrayElements<int>(data));
}

MonoObject* TerrainData_GenerateDetailMesh(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t sizeX,
                                           std::int32_t sizeY, std::int32_t sizeZ, ScriptBool useLightmap,
                                           std::int32_t renderMode)
{
    // Scripts pass the size as whole numbers, while the mesh generator takes a float vector.
    const Vector3f size{static_cast<float>(sizeX), static_cast<float>(sizeY), static_cast<float>(sizeZ)};
    return GetScriptWrapper(TerrainOf(self).GetDetailDatabase().GenerateMesh(x, y, size, useLightmap != 0, renderMode));
}

MonoArray* TerrainData_get_treeInstances(MonoObject* self)
{
    const std::vector<TreeInstance>& trees = TerrainOf(self).GetDetailDatabase().GetTreeInstances();
    // The records are copied in one piece, so the managed struct must have the same layout as the
    // native TreeInstance.
    return NewScriptArrayFromData(trees.data(), trees.size(), TreeInstanceClass());
}

void TerrainData_set_treeInstances(MonoObject* self, MonoArray* value)
{
    TerrainData& terrain = TerrainOf(self);
    // Only the array itself can be null here. Its elements are value-type records, so
    // CheckElementsOrRaise does not apply.
    if (value == nullptr)
        RaiseNullReferenceFormatted("%s", "");
    // Without the managed record class the call returns quietly and the present trees stay as they
    // are.
    if (TreeInstanceClass() == nullptr)
        return;
    // The managed elements are read directly as native records, with no conversion of fields; a
    // field added or moved on one side must be changed on the other as well.
    const TreeInstance* records = ScriptArrayElements<TreeInstance>(value);
    DetailDatabase& details = terrain.GetDetailDatabase();
    // Replaces the whole list, so an empty array removes all trees. TreeInstancesChanged has to
    // follow, because the raw records are stored before their values have been checked.
    details.GetTreeInstances().assign(records, records + ScriptArrayLength(value));
    // Positions (non-finite ones as 0) and prototype indices are clamped.
    details.TreeInstancesChanged();
}

MonoArray* TerrainData_get_treePrototypes(MonoObject* self)
{
    return TreePrototypesToScript(TerrainOf(self).GetDetailDatabase().GetTreePrototypes());
}

void TerrainData_set_treePrototypes(MonoObject* self, MonoArray* value)
{
    TerrainData& terrain = TerrainOf(self);
    CheckElementsOrRaise(value);
    std::vector<TreePrototype> prototypes;
    // As with the detail prototypes, a failed conversion leaves the stored list alone.
    if (TreePrototypesFromScript(value, prototypes))
        terrain.GetDetailDatabase().SetTreePrototypes(prototypes);
}

void TerrainData_RecalculateTreePositions(MonoObject* self)
{
    TerrainOf(self).GetTreeDatabase().RecalculateTreePositions();
}

void TerrainData_RemoveTreePrototype(MonoObject* self, std::int32_t index)
{
    TerrainOf(self).GetDetailDatabase().RemoveTreePrototype(index);
}

void TerrainData_RemoveDetailPrototype(MonoObject* self, std::int32_t index)
{
    TerrainOf(self).GetDetailDatabase().RemoveDetailPrototype(index);
}

void TerrainData_UpdateDetailPrototypesIfDirty(MonoObject* self)
{
    TerrainOf(self).GetDetailDatabase().UpdateDetailPrototypesIfDirty();
}

std::int32_t TerrainData_get_alphamapLayers(MonoObject* self)
{
    return AlphamapLayers(TerrainOf(self));
}

MonoArray* TerrainData_GetAlphamaps(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t width,
                                    std::int32_t height)
{
    const TerrainData& terrain = TerrainOf(self);
    const SplatDatabase& splats = terrain.GetSplatDatabase();
    // The position and size are checked against the alphamap grid, not the heightmap's, as the two
    // have separate resolutions.
    if (!AlphamapBlockInside(splats, TerrainBlock{x, y, width, height}))
        RaiseEngineException("%s", kAlphamapBlockError);
    // The layers are the innermost dimension, so the weights of one grid point lie next to each
    // other. A block 8 wide and 4 high with three layers gives a [4, 8, 3] array of 96 floats.
    MonoArray* array =
        NewScriptArray3D(static_cast<std::size_t>(height), static_cast<std::size_t>(width),
                         static_cast<std::size_t>(AlphamapLayers(terrain)), CachedManagedClass(&ManagedClassCache::systemSingle));
    if (array != nullptr)
        splats.GetAlphamaps(x, y, width, height, ScriptArrayElements<float>(array));
    return array;
}

std::int32_t TerrainData_get_alphamapResolution(MonoObject* self)
{
    return TerrainOf(self).GetSplatDatabase().GetAlphamapResolution();
}

void TerrainData_set_alphamapResolution(MonoObject* self, std::int32_t value)
{
    TerrainOf(self).GetSplatDatabase().SetAlphamapResolution(value);
}

std::int32_t TerrainData_get_baseMapResolution(MonoObject* self)
{
    return TerrainOf(self).GetSplatDatabase().GetBaseMapResolution();
}

void TerrainData_set_baseMapResolution(MonoObject* self, std::int32_t value)
{
    TerrainOf(self).GetSplatDatabase().SetBaseMapResolution(value);
}

void TerrainData_Internal_SetAlphamaps(MonoObject* self, std::int32_t x, std::int32_t y, std::int32_t width,
                                       std::int32_t height, MonoArray* map)
{
    TerrainData& terrain = TerrainOf(self);
    SplatDatabase& splats = terrain.GetSplatDatabase();
    const TerrainBlock block{x, y, width, height};
    // The expected layer count is read from the terrain at call time, so an array made before a
    // splat prototype was added no longer fits and raises.
    CheckBlockArrayOrRaise<3>(map, block, AlphamapBlockInside(splats, block), AlphamapLayers(terrain),
                              kAlphamapBlockError);
    splats.SetAlphamaps(x, y, width, height, ScriptArrayElements<float>(map));
}

MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, std::int32_t index)
{
    const SplatDatabase& splats = TerrainOf(self).GetSplatDatabase();
    // The sign is tested before the cast to an unsigned type. With two alpha textures, indices 0
    // and 1 pass, while -1 and 2 raise.
    if (index < 0 || static_cast<std::size_t>(index) >= splats.GetAlphaTextures().size())
        RaiseEngineException("%s", kAlphamapTextureError);
    return GetScriptWrapper(splats.GetAlphamapTexture(index));
}

// Counts textures, not layers, and gives the exclusive upper bound for the index of
// GetAlphamapTexture; the layer count comes from alphamapLayers.
std::int32_t TerrainData_get_alphamapTextureCount(MonoObject* self)
{
    return static_cast<std::int32_t>(TerrainOf(self).GetSplatDatabase().GetAlphaTextures().size());
}

MonoObject* TerrainData_GetBaseMap(MonoObject* self)
{
    return GetScriptWrapper(TerrainOf(self).GetSplatDatabase().GetBaseMap());
}

ScriptBool TerrainData_RecalculateBaseMapIfDirty(MonoObject* self)
{
    return ToScriptBool(TerrainOf(self).GetSplatDatabase().RecalculateBaseMapIfDirty());
}

void TerrainData_SetBaseMapDirty(MonoObject* self)
{
    TerrainOf(self).GetSplatDatabase().SetBaseMapDirty();
}

MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    return SplatPrototypesToScript(TerrainOf(self).GetSplatDatabase().GetSplatPrototypes());
}

// Replacing the splat prototypes also changes the layer count that the alphamap calls derive from
// this list.
void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* value)
{
    TerrainData& terrain = TerrainOf(self);
    CheckElementsOrRaise(value);
    std::vector<SplatPrototype> prototypes;
    if (SplatPrototypesFromScript(value, prototypes))
        terrain.GetSplatDatabase().SetSplatPrototypes(prototypes);
}

// Tests the tree database's list for being empty without copying any records to the script.
ScriptBool TerrainData_HasTreeInstances(MonoObject* self)
{
    return ToScriptBool(!TerrainOf(self).GetTreeDatabase().GetInstances().empty());
}

void TerrainData_RefreshTreeInstances(MonoObject* self)
{
    TerrainOf(self).GetTreeDatabase().RefreshTreeInstances();
}

void TerrainData_RefreshTreePrototypes(MonoObject* self)
{
    TerrainOf(self).GetTreeDatabase().RefreshPrototypes();
}

// The struct arrives by pointer. A null one is ignored, but an object without a native terrain
// still raises, because the terrain is resolved first.
void TerrainData_AddTree(MonoObject* self, TreeInstance* tree)
{
    TerrainData& terrain = TerrainOf(self);
    if (tree != nullptr)
        terrain.GetTreeDatabase().AddTree(*tree);
}

// The position comes by value as a two-component vector and is split into the separate coordinates
// the tree database takes; radius and prototype index are passed on unchanged.
void TerrainData_RemoveTrees(MonoObject* self, Vector2f position, float radius, std::int32_t prototypeIndex)
{
    TerrainOf(self).GetTreeDatabase().RemoveTrees(position.x, position.y, radius, prototypeIndex);
}
} // namespace script_bindings
