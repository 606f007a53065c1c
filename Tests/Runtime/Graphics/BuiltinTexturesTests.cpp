// The built-in textures: which are made on which device, the global names they are bound
// under, their slots and accessors, and texels computed by their formulas. Each test makes
// the set with its own device support and cleans it up as it ends.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinDefaultTextures.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GlobalTextureBindings.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct Binding
{
    std::string name;
    int textureID;
    bool operator==(const Binding&) const = default;
};

// The recording lambdas in MakeTextures capture nothing, so what they log needs static storage.
// The list outlives each test, which is why MakeTextures clears it before every run. Entries stay
// in the order in which the names were bound.
std::vector<Binding>& Bindings()
{
    static std::vector<Binding> bindings;
    return bindings;
}

// Log of the calls that are not plain bindings, each flattened to one string, such as "texgen
// _CubeNormalize 5" or "lightmap lightmap". One list for both kinds lets a test compare their
// order too.
std::vector<std::string>& Marks()
{
    static std::vector<std::string> marks;
    return marks;
}

class BuiltinTexturesTest : public GraphicsTest
{
protected:
    // The textures go first, then the bindings found at construction come back, and the base
    // fixture is torn down last. Leaving the recording lambdas installed would let later code in
    // the same process write into these lists.
    void TearDown() override
    {
        CleanupBuiltinTextures();
        SetGlobalTextureBindings(m_SavedBindings);
        GraphicsTest::TearDown();
    }

    // Device capabilities must be set before this call, since InitializeBuiltinTextures decides
    // from them which textures to make. The recording callbacks are installed before it as well,
    // because the names are bound while it runs. A second call in one test starts with empty
    // lists, so a test that needs the first run's bindings has to copy them.
    void MakeTextures()
    {
        Bindings().clear();
        Marks().clear();
        GlobalTextureBindings bindings;
        bindings.bindGlobalTexture = [](const char* name, Texture& texture) {
            Bindings().push_back({name, texture.GetInstanceID()});
        };
        bindings.setGlobalTexGen = [](const char* name, int mode) {
            Marks().push_back(std::string("texgen ") + name + " " + std::to_string(mode));
        };
        bindings.markLightmapEnvironment = [](const char* name) { Marks().push_back(std::string("lightmap ") + name); };
        SetGlobalTextureBindings(bindings);
        InitializeBuiltinTextures();
    }

    // Initialised while the fixture object is constructed, before any test body runs, so it holds
    // the bindings from before MakeTextures replaces them.
    const GlobalTextureBindings m_SavedBindings = GetGlobalTextureBindings();

    // Returns the ID from the first binding of that name, or 0 when the name was never bound. Two
    // missing names would therefore compare equal, so tests that compare IDs also check the list
    // of names or that an object exists.
    static int Bound(const std::string& name)
    {
        for (const Binding& binding : Bindings())
            if (binding.name == name)
                return binding.textureID;
        return 0;
    }

    // Address of a texel in the first image, or null when the ID does not lead to a Texture2D. The
    // row step comes from the texture's data width, so the texel number is y * data width + x,
    // scaled by the bytes per texel. Coordinates are not checked against the size.
    static const std::uint8_t* Texel(int textureID, int x, int y)
    {
        auto* texture = dynamic_instanceID_cast<Texture2D>(textureID);
        if (texture == nullptr)
            return nullptr;
        const int bytes = GetBytesFromTextureFormat(texture->GetTextureFormat());
        return texture->GetRawImageData() + (static_cast<std::size_t>(y) * texture->GetDataWidth() + x) * bytes;
    }
};

typedef BuiltinTexturesTest BuiltinTexturesOnTheNullDevice;

TEST_F(BuiltinTexturesOnTheNullDevice, RowsWithoutDeviceSupportAreSkippedAndASecondCallMakesNothing)
{
    MakeTextures();
    // The comparison below is on whole vectors, so it fixes the binding order as well as the set
    // of names. A new built-in texture has to be added here at its place in that order.
    const std::vector<std::string> names = {"_SpecFalloff", "bump",          "white",         "black",
                                            "lightmap",     "red",           "gray",          "grey",
                                            "greyscaleRamp", "grayscaleRamp", "RainbowRG",     "RainbowBA",
                                            "_2DFalloff"};
    std::vector<std::string> bound;
    for (const Binding& binding : Bindings())
        bound.push_back(binding.name);
    EXPECT_EQ(bound, names);
    // These pairs are two names for one texture, not two textures with equal content, so their
    // instance IDs match.
    EXPECT_EQ(Bound("black"), Bound("lightmap"));
    EXPECT_EQ(Bound("gray"), Bound("grey"));
    // The texgen mark is absent because it belongs to _CubeNormalize, a cube map that is not made
    // here.
    EXPECT_EQ(Marks(), std::vector<std::string>{"lightmap lightmap"});

    ASSERT_NE(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetWhiteTexture()->GetInstanceID(), Bound("white"));
    // Lookup 2 is the attenuation volume, which the last test gets once volume textures are
    // supported. A lookup whose texture was not made yields null, so callers have to check.
    EXPECT_EQ(GetBuiltinLookupTexture(2), nullptr);
    EXPECT_EQ(GetBuiltinLookupTexture(5), nullptr);
    ASSERT_NE(GetBuiltinLookupTexture(1), nullptr);
    EXPECT_EQ(GetBuiltinLookupTexture(1)->GetInstanceID(), Bound("_2DFalloff"));
    // The ramps are lookups 3 and 4 under another accessor; the same pointers come back, not
    // copies.
    EXPECT_EQ(GetBuiltinRampTexture(0), GetBuiltinLookupTexture(3));
    EXPECT_EQ(GetBuiltinRampTexture(1), GetBuiltinLookupTexture(4));
    EXPECT_NE(GetBuiltinDefaultTexture(2), 0);
    // Dimension 6 shares the 2D default. Dimensions 3, 4 and 5 are volume, cube and rectangle,
    // which give ID 0 when the device lacks them.
    EXPECT_EQ(GetBuiltinDefaultTexture(6), GetBuiltinDefaultTexture(2));
    for (int dimension : {3, 4, 5})
        EXPECT_EQ(GetBuiltinDefaultTexture(dimension), 0) << "dimension " << dimension;

    // Hidden, uploaded, settings as the table gives them.
    Texture2D* white = GetWhiteTexture();
    EXPECT_EQ(white->GetHideFlags(), 13);
    EXPECT_TRUE(white->IsUploaded());
    EXPECT_EQ(GetBuiltinLookupTexture(0)->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(dynamic_instanceID_cast<Texture2D>(Bound("RainbowRG"))->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(white->GetSettings().m_WrapMode, 0);

    // Counting every Texture object and every device upload around the second call shows both ways
    // it could repeat work: a remade texture would raise the first count, a repeated upload the
    // second.
    std::vector<std::int32_t> before;
    Object::FindAllDerivedObjects(Texture::kClassID, &before);
    const std::size_t uploads = m_Device->Uploads().size();
    InitializeBuiltinTextures();
    std::vector<std::int32_t> after;
    Object::FindAllDerivedObjects(Texture::kClassID, &after);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(m_Device->Uploads().size(), uploads);
}

TEST_F(BuiltinTexturesOnTheNullDevice, TexelsFollowTheirFormulas)
{
    MakeTextures();
    // The rainbow pair splits the column into five-bit steps: 1000 = 31 * 32 + 8 gives {8, 31},
    // and 33 = 1 * 32 + 1 gives {1, 1} in the last two channels. The falloff value 191 is 0.75 *
    // 255 = 191.25 with the fraction cut. Row coordinates other than 0 also exercise the row step
    // in Texel.
    const struct
    {
        const char* name;
        int textureID;
        int x, y;
        std::vector<int> expected;
    } cases[] = {
        {"RainbowRG 1000", Bound("RainbowRG"), 1000, 0, {8, 31, 0, 0}},
        {"RainbowBA 33", Bound("RainbowBA"), 33, 0, {0, 0, 1, 1}},
        {"bump", Bound("bump"), 3, 3, {127, 127, 255, 0}},
        {"gray", Bound("gray"), 0, 0, {127, 127, 127, 127}},
        {"greyscale ramp 200", Bound("greyscaleRamp"), 200, 1, {200, 200, 200, 200}},
        {"ramp 0 at 1", GetBuiltinRampTexture(0)->GetInstanceID(), 1, 0, {251}},
        {"ramp 0 at 63", GetBuiltinRampTexture(0)->GetInstanceID(), 63, 7, {0}},
        {"ramp 0 at 0", GetBuiltinRampTexture(0)->GetInstanceID(), 0, 0, {0}},
        {"ramp 1 at 1", GetBuiltinRampTexture(1)->GetInstanceID(), 1, 0, {255}},
        {"lookup 0 at 32", GetBuiltinLookupTexture(0)->GetInstanceID(), 32, 5, {255}},
        {"lookup 0 at 0", GetBuiltinLookupTexture(0)->GetInstanceID(), 0, 5, {0}},
        {"lookup 0 at 40", GetBuiltinLookupTexture(0)->GetInstanceID(), 40, 0, {191}},
        {"2D falloff centre", Bound("_2DFalloff"), 32, 32, {255}},
        {"2D falloff corner", Bound("_2DFalloff"), 0, 0, {0}},
        {"2D falloff 48, 32", Bound("_2DFalloff"), 48, 32, {191}},
        {"falloff column 0 row 0", Bound("_SpecFalloff"), 0, 0, {0}},
        {"falloff column 0 row 63", Bound("_SpecFalloff"), 0, 63, {0}},
        {"falloff row 0 column 127", Bound("_SpecFalloff"), 127, 0, {255}},
        {"default 2D", GetBuiltinDefaultTexture(2), 15, 15, {128, 128, 128, 128}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint8_t* texel = Texel(c.textureID, c.x, c.y);
        ASSERT_NE(texel, nullptr);
        // The length of the expected list sets how many bytes are read, so a row with one value
        // checks just the first byte of its texel and a row with four checks a whole RGBA texel.
        EXPECT_EQ(std::vector<int>(texel, texel + c.expected.size()), c.expected);
    }
}

TEST_F(BuiltinTexturesOnTheNullDevice, CleanupDestroysThemAndTheNextStartMakesThemAnew)
{
    MakeTextures();
    // A copy, because the second MakeTextures clears the shared list. Likewise IDs are kept rather
    // than pointers: an ID can still be looked up after its object is destroyed, while a pointer
    // would dangle.
    const std::vector<Binding> first = Bindings();
    ASSERT_FALSE(first.empty());
    const std::int32_t defaultTexture = GetBuiltinDefaultTexture(2);
    const std::int32_t ramp = GetBuiltinRampTexture(0)->GetInstanceID();
    const std::int32_t white = GetWhiteTexture()->GetInstanceID();

    CleanupBuiltinTextures();
    for (const Binding& binding : first)
        EXPECT_EQ(dynamic_instanceID_cast<Texture>(binding.textureID), nullptr) << binding.name;
    // The default texture and the ramp are not among the recorded global names, so the loop above
    // does not cover them.
    EXPECT_EQ(dynamic_instanceID_cast<Texture>(defaultTexture), nullptr);
    EXPECT_EQ(dynamic_instanceID_cast<Texture>(ramp), nullptr);
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetBuiltinDefaultTexture(2), 0);

    MakeTextures();
    ASSERT_EQ(Bindings().size(), first.size());
    ASSERT_NE(GetWhiteTexture(), nullptr);
    // A different ID proves that a new object was made and that the accessor does not hand out the
    // one from before the cleanup. The next line checks that the global name follows the new
    // object.
    EXPECT_NE(GetWhiteTexture()->GetInstanceID(), white);
    EXPECT_EQ(GetWhiteTexture()->GetInstanceID(), Bound("white"));
    EXPECT_NE(GetBuiltinDefaultTexture(2), 0);
}

typedef BuiltinTexturesTest BuiltinTexturesWithEveryTextureKind;

TEST_F(BuiltinTexturesWithEveryTextureKind, CubeVolumeAndRectangleRowsAreMade)
{
    // The capabilities have to be on before MakeTextures, since the rows are chosen while the set
    // is being made.
    gGraphicsCaps.hasCubeMap = true;
    gGraphicsCaps.has3DTexture = true;
    gGraphicsCaps.hasTextureRect = true;
    gGraphicsCaps.hasFragmentPrograms = true;
    MakeTextures();
    ASSERT_FALSE(Bindings().empty());
    // The cube map is bound ahead of the names seen on the null device, and its texgen mark
    // likewise comes before the lightmap mark.
    EXPECT_EQ(Bindings().front().name, "_CubeNormalize");
    EXPECT_EQ(Marks(), (std::vector<std::string>{"texgen _CubeNormalize 5", "lightmap lightmap"}));

    auto* cube = dynamic_instanceID_cast<Cubemap>(Bound("_CubeNormalize"));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    // Each direction component from -1 to 1 is spread over 0 to 255. A component of 1 gives 255,
    // -1 gives 0, and zero lands beside 127.5, as 127 or 128.
    const struct
    {
        int face, x, y;
        std::vector<int> expected;
    } texels[] = {
        {4, 128, 128, {128, 127, 255}}, // +Z centre: s = t = 0
        {0, 128, 128, {255, 127, 127}}, // +X centre
        {5, 128, 128, {127, 127, 0}},   // -Z centre
        {2, 128, 128, {128, 255, 128}}, // +Y centre
    };
    for (const auto& t : texels)
    {
        SCOPED_TRACE(testing::Message() << "face " << t.face);
        // The six faces lie one after another, each GetCompleteImageSize bytes long, with rows of
        // 256 texels at 3 bytes. Texel (128, 128) is therefore (128 * 256 + 128) * 3 = 98688 bytes
        // into its face.
        const std::uint8_t* texel =
            cube->GetRawImageData() + t.face * cube->GetCompleteImageSize() + (t.y * 256 + t.x) * 3;
        EXPECT_EQ(std::vector<int>(texel, texel + 3), t.expected);
    }

    for (int dimension : {3, 4, 5})
        EXPECT_NE(GetBuiltinDefaultTexture(dimension), 0) << "dimension " << dimension;
    // The attenuation volume: 64³ in 16 bits with fragment programs, brightest at the centre
    // (X = Y = Z = 0.5 / 33 there) and 0 on its outer slices.
    auto* attenuation = dynamic_cast<Texture3D*>(GetBuiltinLookupTexture(2));
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha16);
    EXPECT_EQ(attenuation->GetImageCount(), 64);
    // Reads a 16-bit voxel with its low byte first. Slices follow one another, and voxel (32, 32)
    // starts (32 * 64 + 32) * 2 = 4160 bytes into its slice.
    const auto voxel = [&](int x, int y, int z) {
        const std::uint8_t* bytes = attenuation->GetRawImageData() + z * attenuation->GetCompleteImageSize() +
                                    (y * 64 + x) * 2;
        return bytes[0] | bytes[1] << 8;
    };
    // q is the squared distance from the centre, about 0.00069, so the expected voxel is 65535 /
    // 1.0172, about 64426. The tolerance of 1 leaves room for rounding.
    const float q = 3.0f * (0.5f / 33.0f) * (0.5f / 33.0f);
    EXPECT_NEAR(voxel(32, 32, 32), 65535.0f / (1.0f + 25.0f * q), 1.0f);
    EXPECT_EQ(voxel(0, 32, 32), 0);
    EXPECT_EQ(voxel(32, 32, 63), 0);
}
} // namespace
