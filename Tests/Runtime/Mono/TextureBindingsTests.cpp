// The texture bindings driven from scripts on the OpenGL device of Mesa's software
// rasterizer: pixel access and its refusals, sizes and formats, PNG round trips, atlases,
// cube maps, render textures and the pool of temporary ones, and reading the screen.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/TestSupport/ReportRecorder.h"
#include "Tools/TestVideos/TestVideoWriter.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace
{
using testing::ElementsAre;

class TextureScriptsTest : public BindingScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/TextureScripts.dll"});
        UseSoftwareOffscreenGL();
        s_HasDevice = GLTestDevice::Create();
        InitializeRenderBufferManager();
    }
    static void TearDownTestSuite()
    {
        if (RenderBufferManager* buffers = GetRenderBufferManager())
            buffers->Cleanup();
        CleanupRenderBufferManager();
        GLTestDevice::Destroy();
        gGraphicsCaps = GraphicsCaps();
        BindingScriptsTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        ASSERT_TRUE(s_HasDevice);
        GLTestDevice::Device().SetViewport(0, 0, kGLTestWindowSize, kGLTestWindowSize);
    }

    std::string CallTextures(const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "TextureScripts", "Textures", method, arguments)));
    }

    // A 4 × 4 ARGB32 texture named "Locked" whose pixels the scripts may not touch.
    template <class T>
    T* MakeLocked()
    {
        T* texture = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        texture->SetName("Locked");
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1));
        texture->SetIsReadable(false);
        return texture;
    }

    static bool s_HasDevice;
};
bool TextureScriptsTest::s_HasDevice = false;

constexpr const char* kNotReadable = "Texture 'Locked' is not readable, the texture memory can not be accessed from "
                                     "scripts. You can make the texture readable in the Texture Import Settings.";

TEST_F(TextureScriptsTest, PixelsSettingsAndTheSizeOfPixelArrays)
{
    ReportRecorder reports;
    // Clamping takes (5, 0) to the white texel and (-1, 3) to the black row. Texel centres
    // sit on whole coordinates, so u = 0.5 / 4 lies halfway between the red and the green
    // texel. Level 1 is 2 × 1 and level 2 is 1 × 1. A block with a negative
    // side or more pixels than level 0 (including 65536² that wraps 32 bits) gives no
    // array; 5 × 1 fits the level's pixel count and keeps its size though it is refused.
    EXPECT_EQ(CallTextures("Images"),
              "size 4x2 ARGB32 mips 3 texel 0.25,0.5 | get 0,1,0,1 repeat 0,1,0,1 clamp 1,1,1,1 0,0,0,1 "
              "bilinear 0.5,0.5,0,1 set 0,0,1,1 | block 8 0,1,0,1 level1 2 level2 1 negative 0 over 5 huge 0 "
              "wrapped 0 | Point 3 0.5 Clamp limit 1 aniso 2");
    EXPECT_THAT(reports.Messages(),
                ElementsAre("Width and height must be positive", "Texture rectangle is out of bounds (0 + 5 > 4)",
                            "Texture rectangle is out of bounds (0 + 100000 > 2)",
                            "Texture rectangle is out of bounds (0 + 65536 > 2)"));
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    EXPECT_EQ(Texture::GetAnisotropicFilteringMode(), 1);
}

TEST_F(TextureScriptsTest, SizesAndFormatsAndRefusedCreation)
{
    ReportRecorder reports;
    EXPECT_EQ(CallTextures("Sizes"),
              "RGB24 1 | True 8x2 RGB24 False 8 RGB24 True Alpha8 5 | QuarnEngine.QuarnException: Failed to create "
              "texture because of invalid parameters. | QuarnEngine.QuarnException: Failed to create texture because "
              "of invalid parameters.");
    EXPECT_THAT(reports.Messages(), ElementsAre("Can't resize to a compressed texture format",
                                                "Texture has out of range widht / height", "TextureFormat is invalid!"));
}

TEST_F(TextureScriptsTest, PngRoundTripsAndUndecodableBytes)
{
    // Row 0 of the strip is the PNG's bottom row; undecodable bytes give the 8 × 8 RGB24
    // question mark, and a DXT texture loads compressed.
    EXPECT_EQ(CallTextures("Encoding"),
              "png True True 4x2 ARGB32 0,0,1,1 0,0,0,1 | junk True 8x8 RGB24 | dxt DXT5 4x2");
}

TEST_F(TextureScriptsTest, AtlasesSkipUnreadableAndMissingSources)
{
    Texture2D* locked = MakeLocked<Texture2D>();
    ReportRecorder reports;
    // The two strips are one texture each (4 × 2 = 8 pixels twice in a 4 × 4 atlas); the
    // locked and the missing source get empty rectangles.
    EXPECT_EQ(CallTextures("Atlas", {GetScriptWrapper(locked)}),
              "4 4x4 (0,0,1,0.5) (0,0,0,0) (0,0,0,0) (0,0.5,1,0.5) 1,0,0,1");
    EXPECT_THAT(reports.Messages(), ElementsAre("Texture atlas needs textures to have Readable flag set!"));
    DestroySingleObject(locked);
}

TEST_F(TextureScriptsTest, UnreadableTexturesRaiseOnlyFromTheCheckedCalls)
{
    Texture2D* locked = MakeLocked<Texture2D>();
    Cubemap* lockedCube = MakeLocked<Cubemap>();
    const std::string raised = std::string("QuarnEngine.QuarnException: ") + kNotReadable;
    const std::string length = std::to_string(raised.size());
    std::string lengths;
    for (int i = 0; i < 8; ++i)
        lengths += " " + length;
    // Compress and the four-argument Resize make no check; neither do cube-map pixel calls.
    EXPECT_EQ(CallTextures("NotReadable", {GetScriptWrapper(locked), GetScriptWrapper(lockedCube)}),
              raised + " |" + lengths + " | unchecked none none none 8 | gone System.NullReferenceException:  "
                                        "System.NullReferenceException: ");
    EXPECT_EQ(locked->GetDataWidth(), 8);
    EXPECT_EQ(lockedCube->GetPixel(0, 0, 0), ColorRGBAf(1, 0, 0, 1));
    DestroySingleObject(locked);
    DestroySingleObject(lockedCube);
}

TEST_F(TextureScriptsTest, LightmapListsReadAsNewObjectsAndRefuseNullEntries)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kLightmapSettings, settings);
    Texture2D* first = MakeLocked<Texture2D>();
    std::vector<LightmapData> stored(2);
    stored[0].m_Lightmap.SetInstanceID(first->GetInstanceID());
    settings->SetLightmaps(stored);

    // Each read makes new objects; a destroyed texture is stored as none; the refused sets
    // change nothing.
    EXPECT_EQ(CallTextures("Lightmaps", {GetScriptWrapper(first)}),
              "2 True True False True | 4 True True True True | System.NullReferenceException:  "
              "System.NullReferenceException:  4");
    const std::vector<LightmapData>& lightmaps = settings->GetLightmaps();
    ASSERT_EQ(lightmaps.size(), 4u);
    const Texture2D* made = lightmaps[0].m_Lightmap;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDataWidth(), 2);
    EXPECT_EQ(lightmaps[1].m_Lightmap.GetInstanceID(), 0);
    EXPECT_EQ(lightmaps[2].m_Lightmap.GetInstanceID(), 0);
    EXPECT_EQ(lightmaps[3].m_Lightmap.GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(settings->GetTextureTable(), (std::vector<int>{made->GetTextureID(), 0, 0, first->GetTextureID()}));

    SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    DestroySingleObject(settings);
    DestroySingleObject(first);
}

TEST_F(TextureScriptsTest, WithoutLightmapSettingsTheListIsEmptyAndSettingItChangesNothing)
{
    ASSERT_EQ(GetLightmapSettings(), nullptr);
    // An empty array rather than null; a null list still raises before the missing manager
    // is noticed.
    EXPECT_EQ(CallTextures("LightmapsWithoutSettings"), "0 0 System.NullReferenceException: ");
}

TEST_F(TextureScriptsTest, CubemapFacesAndMipLevels)
{
    ReportRecorder reports;
    // A 4 × 4 cube map has levels 4, 2 and 1; levels outside them are refused before the
    // edge is shifted, so they give no colours.
    EXPECT_EQ(CallTextures("Cubemaps"), "ARGB32 4x4 | 0,1,0,1 1,0,0,1 0,1,0,1 | levels 16 4 1 0 0 0 | "
                                        "QuarnEngine.QuarnException: Failed to create texture because of invalid "
                                        "parameters.");
    EXPECT_THAT(reports.Messages(), ElementsAre("Invalid mip level", "Invalid mip level", "Invalid mip level",
                                                "Invalid mip level", "Texture has non-power of two size"));
}

TEST_F(TextureScriptsTest, RenderTexturesTheirDescriptionAndThePool)
{
    ReportRecorder reports;
    // Depth bits map to 16 or 24; a created texture keeps its description; OpenGL needs no
    // texel offset, even for a destroyed texture; a temporary texture comes back from the
    // pool for the same description (12 bits are 16 like 16).
    EXPECT_EQ(CallTextures("RenderTextures"),
              "64x32 depth 16 24 0 ARGB32 False False False | created False True True 64 ARGB32 offset 0,0 | "
              "active True True enabled True released False | temporary 16x8 16 ARGB32 same True | "
              "destroyed offset 0,0 System.NullReferenceException: ");
    EXPECT_EQ(reports.Messages().size(), 2u);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(GetRenderBufferManager()->GetFreeCount(), 1);
}

TEST_F(TextureScriptsTest, DrawingIntoARenderTextureFillsItsOwnViewport)
{
    // Making the texture the target sets the viewport to its 32 x 16 pixels, so the quad
    // over the lower left quarter of the unit square covers x 0..15 and y 0..7, with row 0
    // at the bottom as OpenGL stores it.
    EXPECT_EQ(CallTextures("DrawIntoRenderTexture"), "0,0,1,1 0,0,1,1 1,0,0,1 1,0,0,1 1,0,0,1");
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(GLTestDevice::Device().GetActiveRenderTexture(), nullptr);
}

TEST_F(TextureScriptsTest, TheBuiltinCopyMaterialCopiesATextureExactlyIntoARenderTextureOfItsSize)
{
    Material* copy = GetBuiltinMaterial(BuiltinMaterial::kBlitCopy);
    ASSERT_NE(copy, nullptr);
    const std::string text = CallTextures("DrawThrough", {GetScriptWrapper(copy)});
    const std::size_t bar = text.find(" | ");
    ASSERT_NE(bar, std::string::npos) << text;
    EXPECT_EQ(text.substr(bar + 3), text.substr(0, bar));
}

TEST_F(TextureScriptsTest, ReadPixelsTruncatesTheSourceRectangle)
{
    // (0.9, 0.9, 10.7, 10.7) reads the 10 × 10 pixels from the origin into (2, 3) onward;
    // the cleared pixels around the block stay black.
    EXPECT_EQ(CallTextures("ReadScreen"), "0,1,0,1 0,1,0,1 0,0,0,1 0,0,0,1");
}

TEST_F(TextureScriptsTest, ReadPixelsAtTheRangeEndsReadsNothing)
{
    EXPECT_EQ(CallTextures("ReadScreenAtRangeEnds"), "0,0,0,1 0,0,0,1 0,0,0,1 0,0,0,1");
}

TEST_F(TextureScriptsTest, MovieTexturesPlayPauseStopAndLoopFromScripts)
{
    TestVideo video;
    video.width = 3;
    video.height = 5;
    video.frames = 2;
    auto* movie = static_cast<MovieTexture*>(
        CreateObjectOfClass(MovieTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    movie->SetSerializedFields(WriteTestVideo(video), false, PPtr<AudioClip>());
    movie->ClearDirtyBits(Object::kDirtyMask);
    EXPECT_EQ(CallTextures("Movies", {GetScriptWrapper(movie)}),
              "ready True loop False clip none | play True pause False stop False | loop True");
    EXPECT_TRUE(movie->GetLoop());
    EXPECT_EQ(movie->GetFlagWord() & Object::kDirtyMask, 0u) << "the loop flag is set without a dirty mark";
    // Reading the headers made the video memory for the 3 x 5 picture.
    EXPECT_EQ(movie->GetBufferWidth(), 4);
    DestroySingleObject(movie);
}
} // namespace
