// The terrain data asset: its stored form through every back-end and both byte orders, the
// first version of detail prototypes, the users told of changes, initialisation, and what
// loading does with data whose parts disagree.

#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Builds terrain objects, writes them to bytes and reads the bytes back, intact or altered, to pin
// down the stored layout and what loading does with it. The damage tests share one path: write a
// source object, overwrite or cut bytes at a computed offset, read into a second object, then call
// AwakeAfterLoad before checking the result. Offsets counted from the front depend on which lists
// are empty, while those counted from the end depend on the fixed-size tail of the heightmap. The
// user tests instead compare one change log that the recorders share, clearing it between steps so
// that each step is judged alone.
typedef TerrainTest TerrainDataTest;
// Each entry pairs a user's instance ID with the flags it was sent, in the order of arrival, so
// comparing two logs checks the order as well as the content.
typedef std::vector<std::pair<int, int>> ChangeLog;

// The order of these lines is the order of the stored bytes, so moving, adding or resizing a field
// also shifts the byte offsets the damage tests compute. A vector line followed directly by its
// element leaves out the Array level, which paths into the real tree must name, as in
// m_DetailPrototypes.Array.data.
const char* const kTerrainDataTable = R"(
TerrainData Base
  string m_Name flags=1 align
  SplatDatabase m_SplatDatabase flags=1
    vector m_Splats
      SplatPrototype data
        PPtr<Texture2D> texture
        Vector2f tileSize
    vector m_AlphaTextures
      PPtr<Texture2D> data
    int m_AlphamapResolution
    int m_BaseMapResolution
  DetailDatabase m_DetailDatabase flags=1
    vector m_Patches
      DetailPatch data
        AABB bounds
        vector layerIndices
          Array Array align
            SInt32 size
            UInt8 data
        vector numberOfObjects
          Array Array align
            SInt32 size
            UInt8 data
    vector m_DetailPrototypes
      DetailPrototype data version=2
        PPtr<GameObject> prototype
        PPtr<Texture2D> prototypeTexture
        float minWidth
        float maxWidth
        float minHeight
        float maxHeight
        float noiseSpread
        float bendFactor
        ColorRGBA healthyColor
        ColorRGBA dryColor
        int grayscaleLighting flags=0x100
        float lightmapFactor
        int renderMode
        int usePrototypeMesh
    int m_PatchCount
    int m_PatchSamples
    vector m_RandomRotations
      Vector3f data
    ColorRGBA WavingGrassTint
    float m_WavingGrassStrength
    float m_WavingGrassAmount
    float m_WavingGrassSpeed
    vector m_TreeInstances
      TreeInstance data
        Vector3f position
        float widthScale
        float heightScale
        ColorRGBA color version=2
        ColorRGBA lightmapColor version=2
        int index
    vector m_TreePrototypes
      TreePrototype data
        PPtr<GameObject> prefab
        float bendFactor
    vector m_PreloadTextureAtlasData
      PPtr<Texture2D> data
  Heightmap m_Heightmap flags=1
    vector m_Heights align
      SInt16 data
    vector m_PrecomputedError
      float data
    vector m_MinMaxPatchHeights
      float data
    PPtr<PhysicMaterial> m_DefaultPhysicMaterial
    int m_Width
    int m_Height
    int m_Levels
    Vector3f m_Scale
  PPtr<Texture2D> m_Lightmap
)";

// A terrain with something in every record: heights of a hill, two splats, detail
// prototypes with and without an object, odd-length detail byte lists, trees.
void FillTerrain(TerrainData& data)
{
    // The heightmap's resolution has to be set before Init, which derives the detail patch count
    // from it: 33 samples are 32 cells, so asking for 64 below gives two detail samples per cell,
    // or 8 x 8 patches of 8 samples.
    Heightmap& heightmap = data.GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(64.0f, 20.0f, 32.0f));
    std::vector<float> heights(33 * 33);
    // The product of sine and cosine lies between -1 and 1, so the heights stay between 0.1 and
    // 0.9, inside the unit range.
    for (int j = 0; j < 33; ++j)
        for (int i = 0; i < 33; ++i)
            heights[j * 33 + i] = 0.5f + 0.4f * std::sin(i * 0.3f) * std::cos(j * 0.2f);
    heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);

    // The IDs used here and below are distinct non-zero numbers, so the remapping test can tell
    // from an ID alone which field it came from. The second splat's texture stays null.
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.GetSplatPrototypes().resize(2);
    splats.GetSplatPrototypes()[0].texture.SetInstanceID(1001);
    splats.GetSplatPrototypes()[1].tileSize = {7.0f, 9.0f};
    splats.GetAlphaTextures().resize(1);
    splats.GetAlphaTextures()[0].SetInstanceID(1003);

    // Init empties the detail prototype list, so the prototypes must be added after it. The splat
    // and alpha textures set above survive it.
    data.Init(256, 64, 128);
    DetailDatabase& details = data.GetDetailDatabase();
    details.GetDetailPrototypes().resize(2);
    details.GetDetailPrototypes()[0].prototype.SetInstanceID(1005);
    details.GetDetailPrototypes()[0].usePrototypeMesh = 1;
    details.GetDetailPrototypes()[1].prototypeTexture.SetInstanceID(1007);
    details.GetDetailPrototypes()[1].renderMode = kDetailBillboard;
    details.GetTreePrototypes().resize(1);
    details.GetTreePrototypes()[0].prefab.SetInstanceID(1009);
    TreeInstance tree;
    tree.position = Vector3f(0.25f, 0.5f, 0.75f);
    // Four different channel values make a colour whose bytes were reversed or shifted by a
    // swapped read show up.
    tree.color = {10, 20, 30, 40};
    tree.index = 0;
    details.GetTreeInstances().push_back(tree);
}

// Copies the bytes instead of casting the pointer, because an offset into the stream need not be
// aligned for an int. The value is taken in native byte order and the offset is not checked, so
// offset + 4 must lie within the bytes.
std::int32_t Int32At(const Bytes& bytes, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Overwrites four bytes in place, so the stream keeps its length and later offsets stay valid. A
// changed list count therefore needs its elements added or removed separately if the rest of the
// stream is to line up.
void SetInt32At(Bytes& bytes, std::size_t offset, std::int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// The float's bit pattern is copied unchanged, which lets a test store NaN and infinities.
void SetFloatAt(Bytes& bytes, std::size_t offset, float value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// Where the heightmap starts in the stream of a terrain that has an empty name and empty
// splat and detail lists: 4 bytes of name, 16 of splats, 60 of details.
constexpr std::size_t kHeightsOffset = 80;
// From the end: width, height, levels, scale (12 bytes), lightmap pointer (8 bytes).
constexpr std::size_t kWidthFromEnd = 32;
// 4 bytes of levels, 12 of scale and 8 of lightmap pointer make 24. Width and height lie 8 bytes
// before this, at 32 and 28 from the end.
constexpr std::size_t kLevelsFromEnd = 24;
// 12 bytes of scale and 8 of lightmap pointer. The three floats follow one another, so adding 4 to
// this position reaches the vertical scale.
constexpr std::size_t kScaleFromEnd = 20;

TEST_F(TerrainDataTest, BuildsItsStoredFormNodeByNode)
{
    EXPECT_TRUE(NewObjectMatchesTable(TerrainData::kClassID, kTerrainDataTable));
}

TEST_F(TerrainDataTest, EveryBackEndReadsWhatTheWriterWroteInBothByteOrders)
{
    TerrainData* source = MakeTerrainData();
    FillTerrain(*source);
    // The tree gives the type and size of each stored value. The swap needs it to know which bytes
    // belong together, and the tree-driven reader needs it to find the fields.
    const TypeTree tree = ObjectTreeOf(*source);
    const Bytes native = WriteObjectNative(*source);
    const Bytes swapped = SwapStoredBytes(tree, native);
    // If the swap had changed nothing, the swapped readers would be given native bytes and the
    // cases for the other byte order would prove nothing.
    ASSERT_NE(native, swapped);

    // Each reader is given both streams and picks the one it needs, so one function pointer type
    // serves the four of them. The lambdas capture nothing, which is what lets them convert to
    // plain function pointers.
    struct Reader
    {
        const char* name;
        void (*read)(const TypeTree&, const Bytes&, const Bytes&, TerrainData&);
    };
    const Reader readers[] = {
        {"fast", [](const TypeTree&, const Bytes& n, const Bytes&, TerrainData& d) { ReadObjectStreamed<FastBinaryRead>(n, d); }},
        {"fast swapped",
         [](const TypeTree&, const Bytes&, const Bytes& s, TerrainData& d) { ReadObjectStreamed<FastBinaryReadSwapped>(s, d); }},
        {"safe", [](const TypeTree& t, const Bytes& n, const Bytes&, TerrainData& d) { ReadObjectSafe(t, n, d, 0); }},
        {"safe swapped",
         [](const TypeTree& t, const Bytes&, const Bytes& s, TerrainData& d) { ReadObjectSafe(t, s, d, kSwapEndianess); }},
    };
    for (const Reader& reader : readers)
    {
        TerrainData* read = MakeTerrainData();
        reader.read(tree, native, swapped, *read);
        // Writing the result again and comparing bytes covers the stored fields without listing
        // them. AwakeAfterLoad is not called first, so what is compared is what the reader
        // produced, before any correction made on waking. The checks after it look at values
        // directly, since a fault shared by reading and writing could cancel out here.
        EXPECT_EQ(WriteObjectNative(*read), native) << reader.name;
        EXPECT_EQ(read->GetHeightmap().GetRawHeights(), source->GetHeightmap().GetRawHeights()) << reader.name;
        EXPECT_EQ(read->GetDetailDatabase().GetTreeInstances()[0].color, (ColorRGBA32{10, 20, 30, 40})) << reader.name;
        EXPECT_EQ(read->GetDetailDatabase().GetDetailPrototypes()[0].usePrototypeMesh, 1) << reader.name;
    }
}

TEST_F(TerrainDataTest, ReferenceRemappingVisitsEveryPointerInStoredOrderWithThePartsFlag)
{
    TerrainData* source = MakeTerrainData();
    FillTerrain(*source);
    auto* material = static_cast<PhysicMaterial*>(
        CreateObjectOfClass(PhysicMaterial::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    m_Objects.push_back(material->GetInstanceID());
    source->GetHeightmap().SetDefaultPhysicMaterial(material);
    struct Collector : PPtrRemapFunctor
    {
        std::vector<std::pair<std::int32_t, std::uint32_t>> seen;
        // Returns the ID unchanged, so the walk only observes the terrain. Null pointers, such as
        // the second splat's texture, are left out of the list, and just the lowest flag bit is
        // kept for the comparison.
        std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
        {
            if (instanceID != 0)
                seen.emplace_back(instanceID, fieldFlags & 1);
            return instanceID;
        }
    } collector;
    PPtrRemapTransfer transfer(collector, false);
    source->VirtualTransfer(transfer);
    // In stored order: splat texture, alpha texture, the first detail prototype's object, the
    // second's texture, the tree's prefab and the physics material. The bit is set on the
    // enclosing databases and heightmap in the table, not on the pointers themselves, so these
    // ones show that it is passed down to nested fields.
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = {
        {1001, 1}, {1003, 1}, {1005, 1}, {1007, 1}, {1009, 1}, {material->GetInstanceID(), 1}};
    EXPECT_EQ(collector.seen, expected);
}

TEST_F(TerrainDataTest, HeightsOf513SamplesAreFollowedByTwoPaddingBytesAndRangesDoubleTheErrors)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(513);
    data->GetHeightmap().SetSize(Vector3f(100.0f, 10.0f, 100.0f));
    const Bytes bytes = WriteObjectNative(*data);
    // 513 x 513 = 263169 heights. Finding that count here also confirms the offset, and so that
    // the new terrain's name and lists are empty.
    ASSERT_EQ(Int32At(bytes, kHeightsOffset), 263169);
    // The heights take 526338 bytes, which leaves a remainder of 2 when divided by 4, so two zero
    // bytes bring the next field back to a multiple of four.
    const std::size_t padding = kHeightsOffset + 4 + 263169 * 2;
    EXPECT_EQ(bytes[padding], 0);
    EXPECT_EQ(bytes[padding + 1], 0);
    const std::size_t errors = padding + 2;
    // 513 samples are 32 x 32 patches of 16 cells, and each coarser level has a quarter as many:
    // 1024 + 256 + 64 + 16 + 4 + 1 = 1365. Each patch also has a lowest and a highest height,
    // which gives 2730 ranges.
    EXPECT_EQ(Int32At(bytes, errors), 1365);
    EXPECT_EQ(Int32At(bytes, errors + 4 + 1365 * 4), 2730);
    EXPECT_EQ(data->GetHeightmap().GetMinMaxPatchHeights().size(), 2 * data->GetHeightmap().GetPrecomputedErrors().size());
}

TEST_F(TerrainDataTest, FirstVersionDetailPrototypesUseTheirMeshWhenTheyHaveAnObject)
{
    TerrainData* source = MakeTerrainData();
    FillTerrain(*source);
    // Stored with the switch off for both: the first version decides by the object alone.
    for (DetailPrototype& prototype : source->GetDetailDatabase().GetDetailPrototypes())
        prototype.usePrototypeMesh = 0;
    // The first prototype now has an object with the switch off, and the second has the switch on
    // without an object. Each stored switch is thus the opposite of what the object would decide,
    // so the two rules cannot give the same answer.
    source->GetDetailDatabase().GetDetailPrototypes()[1].usePrototypeMesh = 1;
    TypeTree tree = ObjectTreeOf(*source);
    const Bytes native = WriteObjectNative(*source);
    TypeTree* node = FindTypeTreeNode(tree, "m_DetailDatabase.m_DetailPrototypes.Array.data");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->version, 2);

    TerrainData* current = MakeTerrainData();
    ReadObjectSafe(tree, native, *current, 0);
    EXPECT_EQ(current->GetDetailDatabase().GetDetailPrototypes()[0].usePrototypeMesh, 0);
    EXPECT_EQ(current->GetDetailDatabase().GetDetailPrototypes()[1].usePrototypeMesh, 1);

    // Only the version in the tree changes. The layout does not, so the same bytes stay readable
    // and the swap can still follow the tree; any difference in the result comes from the version
    // alone.
    node->version = 1;
    for (std::uint32_t options : {0u, static_cast<std::uint32_t>(kSwapEndianess)})
    {
        TerrainData* old = MakeTerrainData();
        ReadObjectSafe(tree, options != 0 ? SwapStoredBytes(tree, native) : native, *old, options);
        EXPECT_EQ(old->GetDetailDatabase().GetDetailPrototypes()[0].usePrototypeMesh, 1) << options;
        EXPECT_EQ(old->GetDetailDatabase().GetDetailPrototypes()[1].usePrototypeMesh, 0) << options;
    }
}

TEST_F(TerrainDataTest, TreeInstancesAre36BytesInMemoryAnd32Stored)
{
    // The stored fields are 12 bytes of position, 4 + 4 of scales, 4 + 4 of colours and 4 of
    // index, 32 in total. The remaining 4 bytes in memory are temporaryDistance, which is not
    // written even when it is set.
    EXPECT_EQ(sizeof(TreeInstance), 36u);
    TreeInstance tree;
    tree.temporaryDistance = 5.0f;
    EXPECT_EQ(WriteNative(tree).size(), 32u);
}

TEST_F(TerrainDataTest, UsersHearChangesInAscendingOrderAndRemovedUsersDoNot)
{
    TerrainData* data = MakeTerrainData();
    GameObject* first = MakeUser("First");
    GameObject* second = MakeUser("Second");
    GameObject* bystander = MakeUser("Bystander");
    const int a = first->GetInstanceID();
    const int b = second->GetInstanceID();
    (void)bystander;

    // No users: nothing is sent.
    data->GetHeightmap().SetResolution(33);
    data->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_TRUE(TerrainChangeRecorder::Log().empty());

    // Added as second, then first, so that an order of arrival can be told from an order of IDs.
    // The null user leaves no trace in the log.
    data->AddUser(second);
    data->AddUser(first);
    data->AddUser(nullptr);
    data->AwakeAfterLoad(AwakeMode::FromFile);
    std::vector<float> one(1, 0.5f);
    data->GetHeightmap().SetHeights(0, 0, 1, 1, one.data(), true);
    // The test does not rely on the IDs rising in the order of creation, so the expected order is
    // worked out from their values.
    const int low = std::min(a, b), high = std::max(a, b);
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{low, 95}, {high, 95}, {low, 32}, {high, 32}}));

    TerrainChangeRecorder::Log().clear();
    data->RemoveUser(first);
    data->UpdateUsers(8);
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{b, 8}}));

    TerrainChangeRecorder::Log().clear();
    // The destruction itself sends 128 to the users still registered. The data pointer must not be
    // used after this.
    DestroySingleObject(data);
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{b, 128}}));
}

TEST_F(TerrainDataTest, HandlersMayChangeTheUsersOrDestroyTheDataDuringTheWalk)
{
    TerrainData* data = MakeTerrainData();
    GameObject* first = MakeUser("First");
    GameObject* second = MakeUser("Second");
    GameObject* third = MakeUser("Third");
    std::vector<GameObject*> users = {first, second, third};
    // Users are told in ascending ID order, so sorting makes first the one whose handler runs
    // while the other two are still waiting.
    std::sort(users.begin(), users.end(),
              [](GameObject* l, GameObject* r) { return l->GetInstanceID() < r->GetInstanceID(); });
    first = users[0];
    second = users[1];
    third = users[2];
    const int a = first->GetInstanceID(), b = second->GetInstanceID(), c = third->GetInstanceID();
    data->AddUser(third);
    data->AddUser(first);
    data->AddUser(second);

    // The first removes the second and adds nothing new; the walk still reaches everyone it
    // started with.
    RecorderOf(first)->reaction = [&](int) { data->RemoveUser(second); };
    data->UpdateUsers(1);
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{a, 1}, {b, 1}, {c, 1}}));
    EXPECT_EQ(data->GetUsers().count(b), 0u);

    // The first destroys the data: the destruction tells the users, and the interrupted walk
    // goes on to the rest.
    TerrainChangeRecorder::Log().clear();
    // Destroying the data sends 128 to this same handler, so without the check it would destroy
    // the data again from within its own destruction.
    RecorderOf(first)->reaction = [&](int flags) {
        if (flags != 128)
            DestroySingleObject(data);
    };
    data->UpdateUsers(4);
    // The nested 128 reaches both users before the outer walk gets to the third with 4. The walk
    // must therefore carry on without touching the destroyed object. The second user was removed
    // in the first half and hears nothing.
    EXPECT_EQ(TerrainChangeRecorder::Log(), (ChangeLog{{a, 4}, {a, 128}, {c, 128}, {c, 4}}));
}

TEST_F(TerrainDataTest, InitSetsTheDetailResolutionFromTheHeightmapAndKeepsTheOtherResolutions)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(513);
    data->GetDetailDatabase().GetDetailPrototypes().resize(3);
    // 10 is far below the 512 cells, so the multiple is raised to one: 512 detail samples in
    // patches of 8 make 64 patches along each side. Init stores 5000 and 8 as given; resolutions
    // are brought into range on loading, not here.
    data->Init(5000, 10, 8);
    const DetailDatabase& details = data->GetDetailDatabase();
    EXPECT_TRUE(details.GetDetailPrototypes().empty());
    EXPECT_EQ(details.GetPatchCount(), 64);
    EXPECT_EQ(details.GetPatchSamples(), 8);
    EXPECT_EQ(details.GetPatches().size(), 64u * 64u);
    EXPECT_EQ(data->GetSplatDatabase().GetAlphamapResolution(), 5000);
    EXPECT_EQ(data->GetSplatDatabase().GetBaseMapResolution(), 8);
    EXPECT_TRUE(data->GetSplatDatabase().IsBaseMapDirty());

    struct Case
    {
        // 48 over 32 cells is 1.5, which rounds to 2: 64 samples or 8 patches. 47 rounds down to 1
        // and gives 4. 80 is 2.5 and must become 3, giving 12 patches; rounding halves to even
        // would give 8.
        int heightmap, asked, patches;
    };
    // The nearest whole multiple of the cell count, halves away from zero, at least one.
    for (Case c : {Case{33, 48, 8}, Case{33, 47, 4}, Case{33, 80, 12}, Case{129, 200, 32}, Case{129, 192, 32},
                   Case{129, 193, 32}, Case{65, 96, 16}})
    {
        data->GetHeightmap().SetResolution(c.heightmap);
        data->Init(512, c.asked, 512);
        EXPECT_EQ(details.GetPatchCount(), c.patches) << c.heightmap << " " << c.asked;
    }
}

TEST_F(TerrainDataTest, LoadedResolutionsAreKeptWithinRange)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    // One value lies below its range and the other above. Init accepts both as they are, so they
    // reach the stored bytes and are corrected to 16 and 2048 when the copy is loaded.
    data->Init(4, 32, 9000);
    Bytes bytes = WriteObjectNative(*data);
    TerrainData* read = MakeTerrainData();
    ReadObjectStreamed<FastBinaryRead>(bytes, *read);
    read->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(read->GetSplatDatabase().GetAlphamapResolution(), 16);
    EXPECT_EQ(read->GetSplatDatabase().GetBaseMapResolution(), 2048);
}

// A 33 x 33 terrain of a hill whose stored bytes a case then damages.
Bytes HillBytes(TerrainData& data)
{
    // Init is not called, so the splat and detail lists stay empty and kHeightsOffset holds for
    // the returned bytes.
    data.GetHeightmap().SetResolution(33);
    data.GetHeightmap().SetSize(Vector3f(32.0f, 8.0f, 32.0f));
    std::vector<float> heights(33 * 33);
    // The peak of 0.5 is at the centre sample (16, 16) and the corners fall to about 0.0001. The
    // curved surface gives patch errors above zero, which the tests on recomputed lists need.
    for (int j = 0; j < 33; ++j)
        for (int i = 0; i < 33; ++i)
            heights[j * 33 + i] = 0.5f * std::exp(-((i - 16) * (i - 16) + (j - 16) * (j - 16)) / 60.0f);
    data.GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
    return WriteObjectNative(data);
}

TEST_F(TerrainDataTest, HeightmapsWhoseSizesDisagreeLoadAsAFlatGridWithAnError)
{
    // The stream always holds 33 x 33 = 1089 heights; just the three numbers after them change. 65
    // x 65 with 2 levels is a valid shape, since 16 x 4 + 1 = 65, but needs 4225 heights. 65537
    // squared does not fit in 32 bits. A negative level count must be caught before it is used as
    // a shift, which would be undefined.
    struct Case
    {
        const char* name;
        int width, height, levels;
    };
    const Case cases[] = {
        {"width is not 16 x 2^levels + 1", 34, 34, 1},
        {"width differs from height", 33, 65, 1},
        {"heights do not fill the grid", 65, 65, 2},
        {"the grid would overflow", 16 * 4096 + 1, 16 * 4096 + 1, 12},
        {"no levels", 17, 17, 0},
        {"negative levels", 33, 33, -3},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that the count below means one error from this load alone.
        Errors().clear();
        TerrainData* source = MakeTerrainData();
        Bytes bytes = HillBytes(*source);
        const std::size_t end = bytes.size();
        SetInt32At(bytes, end - kWidthFromEnd, c.width);
        SetInt32At(bytes, end - kWidthFromEnd + 4, c.height);
        SetInt32At(bytes, end - kLevelsFromEnd, c.levels);
        TerrainData* read = MakeTerrainData();
        ReadObjectStreamed<FastBinaryRead>(bytes, *read);
        read->AwakeAfterLoad(AwakeMode::FromFile);
        const Heightmap& heightmap = read->GetHeightmap();
        EXPECT_EQ(Errors().size(), 1u) << c.name;
        EXPECT_EQ(heightmap.GetWidth(), 33) << c.name;
        EXPECT_EQ(heightmap.GetLength(), 33) << c.name;
        EXPECT_EQ(heightmap.GetLevels(), 1) << c.name;
        EXPECT_EQ(heightmap.GetRawHeights(), std::vector<std::int16_t>(33 * 33, 0)) << c.name;
        // A 33 x 33 grid has 4 patches at the finest level and 1 above them, so 5 errors, which
        // are zero on flat ground.
        EXPECT_EQ(heightmap.GetPrecomputedErrors(), std::vector<float>(5, 0.0f)) << c.name;
        EXPECT_EQ(heightmap.GetInterpolatedHeight(0.5f, 0.5f), 0.0f) << c.name;
    }
}

TEST_F(TerrainDataTest, ErrorAndRangeListsOfTheWrongLengthAreRecomputed)
{
    TerrainData* source = MakeTerrainData();
    const Bytes good = HillBytes(*source);
    const std::vector<float> errors = source->GetHeightmap().GetPrecomputedErrors();
    const std::vector<float> ranges = source->GetHeightmap().GetMinMaxPatchHeights();
    // A non-zero original error makes the comparison meaningful; a loader that merely filled the
    // list with zeros would fail it.
    ASSERT_GT(errors[4], 0.0f);
    // 1089 heights take 2178 bytes, 2 more than a multiple of four, hence the 2 bytes of padding
    // before the count of errors.
    const std::size_t errorsAt = kHeightsOffset + 4 + 33 * 33 * 2 + 2;
    ASSERT_EQ(Int32At(good, errorsAt), 5);

    // One error fewer; then one range fewer.
    Bytes shortErrors = good;
    SetInt32At(shortErrors, errorsAt, 4);
    // The first error is cut out together with the lowered count, so the fields behind it still
    // line up and the list's length is the one thing wrong.
    shortErrors.erase(shortErrors.begin() + errorsAt + 4, shortErrors.begin() + errorsAt + 8);
    const std::size_t rangesAt = errorsAt + 4 + 5 * 4;
    ASSERT_EQ(Int32At(good, rangesAt), 10);
    Bytes shortRanges = good;
    SetInt32At(shortRanges, rangesAt, 9);
    shortRanges.erase(shortRanges.begin() + rangesAt + 4, shortRanges.begin() + rangesAt + 8);

    for (const Bytes* bytes : {&shortErrors, &shortRanges})
    {
        TerrainData* read = MakeTerrainData();
        ReadObjectStreamed<FastBinaryRead>(*bytes, *read);
        read->AwakeAfterLoad(AwakeMode::FromFile);
        EXPECT_EQ(read->GetHeightmap().GetPrecomputedErrors(), errors);
        EXPECT_EQ(read->GetHeightmap().GetMinMaxPatchHeights(), ranges);
    }
}

TEST_F(TerrainDataTest, ScalesThatAreNotFiniteGiveNoNaN)
{
    for (float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        TerrainData* source = MakeTerrainData();
        Bytes bytes = HillBytes(*source);
        const std::size_t scale = bytes.size() - kScaleFromEnd;
        SetFloatAt(bytes, scale, bad);
        // The horizontal x scale and the vertical scale are both damaged; z keeps its value.
        SetFloatAt(bytes, scale + 4, bad);
        TerrainData* read = MakeTerrainData();
        ReadObjectStreamed<FastBinaryRead>(bytes, *read);
        read->AwakeAfterLoad(AwakeMode::FromFile);
        const Heightmap& heightmap = read->GetHeightmap();
        // Positions that are themselves NaN or infinite are tried too. NaN compares false with
        // everything, so a range check written with comparisons can let it through to an index or
        // a result.
        for (float x : {0.0f, 0.3f, 1.0f, std::nanf(""), INFINITY})
        {
            EXPECT_TRUE(std::isfinite(heightmap.GetInterpolatedHeight(x, 0.5f)));
            const Vector3f normal = heightmap.GetInterpolatedNormal(x, 0.5f);
            // At x = 0.3 the hill would slope under its proper scale, so a normal pointing
            // straight up shows that the bad scale is treated as flat ground.
            EXPECT_EQ(normal, Vector3f(0.0f, 1.0f, 0.0f));
            EXPECT_TRUE(std::isfinite(heightmap.GetSteepness(x, 0.5f)));
        }
        EXPECT_TRUE(IsFinite(heightmap.GetSize()));
    }
}

TEST_F(TerrainDataTest, DetailPatchesThatDoNotMatchTheirCountAreDroppedWithAnError)
{
    TerrainData* source = MakeTerrainData();
    source->GetHeightmap().SetResolution(33);
    source->Init(512, 64, 512);
    ASSERT_EQ(source->GetDetailDatabase().GetPatchCount(), 8);
    Bytes bytes = WriteObjectNative(*source);
    // m_PatchCount follows the patch list (64 patches of 32 bytes) and the prototype count.
    const std::size_t countAt = 20 + 4 + 64 * 32 + 4;
    ASSERT_EQ(Int32At(bytes, countAt), 8);
    // 9 patches a side would need 81 in the list, which holds 64.
    SetInt32At(bytes, countAt, 9);
    TerrainData* read = MakeTerrainData();
    ReadObjectStreamed<FastBinaryRead>(bytes, *read);
    read->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(read->GetDetailDatabase().GetPatchCount(), 0);
    EXPECT_TRUE(read->GetDetailDatabase().GetPatches().empty());
}
} // namespace

namespace
{
TEST_F(TerrainDataTest, DetailPatchesWhoseDensitiesDoNotMatchTheirLayersAreEmptiedWithAnError)
{
    TerrainData* source = MakeTerrainData();
    source->GetHeightmap().SetResolution(33);
    source->Init(512, 64, 512);
    // Assigned after Init, which would have emptied the list again. The one prototype is the layer
    // 0 that the densities below are set for.
    source->GetDetailDatabase().GetDetailPrototypes() = {DetailPrototype{}};
    const int density = 7;
    source->GetDetailDatabase().SetLayers(0, 0, 1, 1, 0, &density);
    // Patches are 8 samples wide, so x = 8 is the first sample of patch (1, 0). That patch stays
    // undamaged and must keep its density.
    source->GetDetailDatabase().SetLayers(8, 0, 1, 1, 0, &density);
    Bytes bytes = WriteObjectNative(*source);
    // Patch 0's layer list follows its bounds: one layer, padded to four bytes. Claiming two
    // layers reads the padding as a second one without 64 more densities.
    const std::size_t layerCountAt = 20 + 4 + 24;
    ASSERT_EQ(Int32At(bytes, layerCountAt), 1);
    SetInt32At(bytes, layerCountAt, 2);
    TerrainData* read = MakeTerrainData();
    ReadObjectStreamed<FastBinaryRead>(bytes, *read);
    read->AwakeAfterLoad(AwakeMode::FromFile);
    EXPECT_EQ(Errors().size(), 1u);
    const DetailDatabase& details = read->GetDetailDatabase();
    // The patch grid itself is consistent, so it is kept, and just the damaged patch loses its
    // layers.
    EXPECT_EQ(details.GetPatchCount(), 8);
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    EXPECT_FALSE(details.IsPatchEmpty(1, 0));
    int out = 0;
    details.GetLayer(8, 0, 1, 1, 0, &out);
    EXPECT_EQ(out, density);
}
} // namespace
