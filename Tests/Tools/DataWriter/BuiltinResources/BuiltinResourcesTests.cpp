// The built-in resource file as the writer builds it from the project's description, read
// back the way the player reads it: the default spot cookie, the skybox and camera-depth
// shaders, and the primitives' meshes and default material found by name and class, and a
// missing or wrongly classed resource refused with a message instead of a crash. Shaders
// are written and read on the null device.

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tools/DataWriter/BuiltinShaderNames.h"
#include "Tools/DataWriter/Font/FontDescription.h"
#include "Tools/DataWriter/Gui/GUISkinDescription.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"
#include "Tools/DataWriter/Shader/ShaderDescription.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

std::vector<std::string>& Logged()
{
    static std::vector<std::string> messages;
    return messages;
}

void DestroyLoadedResources(const BuiltinResourceRegistry& registry)
{
    for (const auto& [name, resource] : registry.GetResources())
        if (Object* loaded = FindLoadedObjectByInstanceID(resource.instanceID))
            DestroySingleObject(loaded);
}

void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    Logged().push_back(message);
}

class BuiltinResourcesTest : public ::testing::Test
{
protected:
    // Shaders are parsed for a device when they load; the null device draws nothing.
    static void SetUpTestSuite()
    {
        RegisterNullGfxDeviceCreator();
        GfxDeviceChoice nullDevice;
        nullDevice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(nullDevice));
    }

    static void TearDownTestSuite()
    {
        s_ProjectResources.reset();
        // The built-in shaders hold device state: they go before the device.
        CleanupShaderSystem();
        DestroyGfxDevice();
    }

    void SetUp() override
    {
        // The classes are made by ID from the file; these references link their sources.
        volatile ClassCallback linkTexture = &Texture2D::RegisterClass;
        volatile ClassCallback linkText = &TextAsset::RegisterClass;
        volatile ClassCallback linkFont = &Font::RegisterClass;
        (void)linkTexture;
        (void)linkText;
        (void)linkFont;
        settings_test::EnsureSettingsClassesRegistered();
        RegisterTextureDescription();
        RegisterMeshDescription();
        RegisterShaderDescription();
        RegisterFontDescription();
        RegisterGUISkinDescription();
        Logged().clear();
        SetLogPreprocessCallback(&RecordLog);
        std::string error;
        ASSERT_TRUE(ReadJsonDescription(BUILTIN_RESOURCES_DESCRIPTION, m_Description, error)) << error;
        // The description names its images relative to its own folder.
        const std::filesystem::path folder = std::filesystem::path(BUILTIN_RESOURCES_DESCRIPTION).parent_path();
        for (Json& object : m_Description["files"]["quarn/quarn default resources"]["objects"])
        {
            for (const char* key : {"image", "shader"})
            {
                if (object.contains(key) && object[key].contains("file"))
                    object[key]["file"] = (folder / object[key]["file"].get<std::string>()).string();
            }
        }
    }

    void TearDown() override
    {
        // Whatever the lookups loaded, here and through the player's own registry (which
        // primitives use), goes with the file.
        DestroyLoadedResources(m_Registry);
        DestroyLoadedResources(GetBuiltinResources());
        m_Manager.reset();
        SetLogPreprocessCallback(nullptr);
    }

    // Writes the description into the temporary folder and opens it as the player does.
    void WriteAndOpen(const Json& description)
    {
        std::string error;
        ASSERT_TRUE(WriteDataFolderFromJson(description, m_Folder.Path(), error, nullptr)) << error;
        Open(m_Folder);
    }

    // The project's own description, unchanged, as WriteAndOpen gives it: the files are the
    // same for every case, so they are written once for the suite (the costly part: every
    // shader and image of the project), and each case opens them with a new manager and
    // sees what the writing logged.
    void WriteAndOpenProjectResources()
    {
        if (!s_ProjectResources)
        {
            auto written = std::make_unique<WrittenFolder>();
            std::string error;
            ASSERT_TRUE(WriteDataFolderFromJson(m_Description, written->folder.Path(), error, nullptr)) << error;
            written->logged = Logged();
            s_ProjectResources = std::move(written);
        }
        else
        {
            Logged().insert(Logged().end(), s_ProjectResources->logged.begin(), s_ProjectResources->logged.end());
        }
        Open(s_ProjectResources->folder);
    }

    void Open(const TemporaryFolder& folder)
    {
        m_Manager = std::make_unique<PlayerPersistentManager>();
        m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, folder / "quarn/quarn default resources");
        m_Registry.RegisterAll();
    }

    // The shader loaded by its file name, checked to be the object of the file ID and to
    // declare the name; null (a failure) when it does not load.
    Shader* StoredShader(const char* file, int fileID, const char* name)
    {
        auto* shader = m_Registry.GetResource<Shader>(file);
        EXPECT_NE(shader, nullptr);
        if (shader == nullptr)
            return nullptr;
        EXPECT_EQ(shader->GetInstanceID(),
                  m_Manager->InstanceIDForPathAndFileID(PersistentManager::kBuiltinResourcesPath, fileID));
        EXPECT_EQ(shader->GetDeclaredName(), name);
        return shader;
    }

    struct WrittenFolder
    {
        TemporaryFolder folder;
        std::vector<std::string> logged;
    };
    static std::unique_ptr<WrittenFolder> s_ProjectResources;

    Json m_Description;
    TemporaryFolder m_Folder;
    std::unique_ptr<PlayerPersistentManager> m_Manager;
    BuiltinResourceRegistry m_Registry;
};

std::unique_ptr<BuiltinResourcesTest::WrittenFolder> BuiltinResourcesTest::s_ProjectResources;
} // namespace

TEST_F(BuiltinResourcesTest, TheSoftSpotCookieLoadsByNameAndClass)
{
    WriteAndOpenProjectResources();
    auto* soft = m_Registry.GetResource<Texture2D>("Soft.psd");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->GetDataWidth(), 64);
    EXPECT_EQ(soft->GetDataHeight(), 64);
    EXPECT_EQ(soft->GetSettings().m_WrapMode, 1);

    // Render settings without a cookie of their own hand spot lights this one.
    GetBuiltinResources().RegisterAll();
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    settings->Reset();
    EXPECT_EQ(settings->GetDefaultSpotCookie(), soft);
    EXPECT_TRUE(Logged().empty());
    DestroySingleObject(settings);
    DestroySingleObject(soft);
}

TEST_F(BuiltinResourcesTest, TheTerrainScriptNamesTheEnginesTerrainClass)
{
    WriteAndOpenProjectResources();
    auto* script = dynamic_instanceID_cast<MonoScript>(
        m_Manager->InstanceIDForPathAndFileID(PersistentManager::kBuiltinResourcesPath, 12000));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetName(), std::string("Terrain"));
    EXPECT_EQ(script->GetScriptClassName(), "Terrain");
    EXPECT_EQ(script->GetAssemblyIdentifier(), "Quarn Engine Special");
    DestroySingleObject(script);
}

TEST_F(BuiltinResourcesTest, AMissingOrWronglyClassedResourceIsLoggedAndGivesNull)
{
    // The cookie's file ID holds an object of another class.
    Json description = m_Description;
    Json& objects = description["files"]["quarn/quarn default resources"]["objects"];
    objects[0] = Json{{"pathID", 10001}, {"class", "TextAsset"}, {"values", {{"m_Name", "Soft.psd"}}}};
    WriteAndOpen(description);

    EXPECT_EQ(m_Registry.GetResource<Texture2D>("Soft.psd"), nullptr);
    EXPECT_EQ(m_Registry.GetResource<Texture2D>("no such resource"), nullptr);
    const std::vector<std::string> expected = {
        "The resource Soft.psd could not be loaded from the resource file!"};
    EXPECT_EQ(Logged(), expected);
}

TEST_F(BuiltinResourcesTest, PrimitivesGetTheirBuiltinMeshAndTheDefaultDiffuseMaterial)
{
    WriteAndOpenProjectResources();
    // Primitives look their resources up in the player's own registry.
    if (GetBuiltinResources().GetResources().empty())
        GetBuiltinResources().RegisterAll();
    // The collider fits the mesh's bounds: box size, sphere radius, capsule radius and
    // height (direction y) as (x, y, z) of the collider column; the plane's mesh collider
    // takes the mesh itself.
    const struct
    {
        int type;
        const char* mesh;
        Vector3f extent;
        Vector3f collider;
    } cases[] = {
        {kPrimitiveSphere, "Sphere", {0.5f, 0.5f, 0.5f}, {0.5f, 0, 0}},
        {kPrimitiveCapsule, "Capsule", {0.5f, 1, 0.5f}, {0.5f, 2, 1}},
        {kPrimitiveCylinder, "Cylinder", {0.5f, 1, 0.5f}, {0.5f, 2, 1}},
        {kPrimitiveCube, "Cube", {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
        {kPrimitivePlane, "Plane", {5, 0, 5}, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        GameObject* primitive = CreatePrimitive(c.type);
        ASSERT_NE(primitive, nullptr);
        const Mesh* mesh = primitive->QueryComponent<MeshFilter>()->GetSharedMesh().Resolve();
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), c.mesh);
        EXPECT_LT(Magnitude(mesh->m_LocalAABB.m_Extent - c.extent), 1e-5f);
        Vector3f fitted = Vector3f::zero;
        Vector3f center = mesh->m_LocalAABB.m_Center;
        if (auto* box = primitive->QueryComponent<BoxCollider>())
        {
            fitted = box->GetSize();
            center = box->GetCenter();
        }
        else if (auto* sphere = primitive->QueryComponent<SphereCollider>())
        {
            fitted = Vector3f{sphere->GetRadius(), 0, 0};
            center = sphere->GetCenter();
        }
        else if (auto* capsule = primitive->QueryComponent<CapsuleCollider>())
        {
            fitted = Vector3f{capsule->GetRadius(), capsule->GetHeight(), static_cast<float>(capsule->GetDirection())};
            center = capsule->GetCenter();
        }
        else
        {
            auto* meshCollider = primitive->QueryComponent<MeshCollider>();
            ASSERT_NE(meshCollider, nullptr);
            EXPECT_EQ(meshCollider->GetSharedMesh(), mesh);
        }
        EXPECT_LT(Magnitude(fitted - c.collider), 1e-5f) << fitted.x << " " << fitted.y << " " << fitted.z;
        EXPECT_LT(Magnitude(center - mesh->m_LocalAABB.m_Center), 1e-5f);
        // The renderer draws the filter's mesh with the default material.
        auto* renderer = primitive->QueryComponent<MeshRenderer>();
        EXPECT_EQ(renderer->GetSharedMesh(), mesh->GetInstanceID());
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        const Material* material = renderer->GetMaterial(0).Resolve();
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetName(), "Default-Diffuse");
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_EQ(material->GetShader()->GetDeclaredName(), "Diffuse");
        DestroyGameObjectHierarchyImmediate(*primitive);
    }
    // Both default shaders parse into the shaders their texts declare, not the error shader.
    const std::pair<const char*, const char*> shaders[] = {{"Normal-VertexLit.shader", "VertexLit"},
                                                           {"Normal-Diffuse.shader", "Diffuse"}};
    for (const auto& [resource, declared] : shaders)
    {
        const Shader* shader = GetBuiltinResources().GetResource<Shader>(resource);
        ASSERT_NE(shader, nullptr) << resource;
        EXPECT_EQ(shader->GetDeclaredName(), declared) << resource;
    }
    for (const std::string& message : Logged())
        EXPECT_EQ(message.find("resource"), std::string::npos) << message;
}

TEST_F(BuiltinResourcesTest, APrimitiveWhoseBuiltinMeshIsOfAnotherClassGetsNoMesh)
{
    Json description = m_Description;
    for (Json& object : description["files"]["quarn/quarn default resources"]["objects"])
        if (object["pathID"] == 10202)
            object = Json{{"pathID", 10202}, {"class", "TextAsset"}, {"values", {{"m_Name", "Cube.fbx"}}}};
    WriteAndOpen(description);
    if (GetBuiltinResources().GetResources().empty())
        GetBuiltinResources().RegisterAll();

    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->QueryComponent<MeshFilter>()->GetSharedMesh().GetInstanceID(), 0);
    EXPECT_EQ(cube->QueryComponent<MeshRenderer>()->GetSharedMesh(), 0);
    EXPECT_EQ(std::count(Logged().begin(), Logged().end(),
                         "The resource Cube.fbx could not be loaded from the resource file!"),
              1);
    DestroyGameObjectHierarchyImmediate(*cube);
}

TEST_F(BuiltinResourcesTest, TheSkyboxAndCameraDepthShadersLoadByName)
{
    WriteAndOpenProjectResources();
    struct Expected
    {
        const char* name;
        // Of the first subshader; 0 where the null device runs none (programs).
        int passes;
        std::vector<const char*> textures;
        const char* renderType;
    };
    const Expected table[] = {
        {"skybox.shader", 6, {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"}, "Background"},
        {"skybox cubed.shader", 1, {"_Tex"}, "Background"},
        {"Camera-DepthTexture.shader", 1, {}, "Opaque"},
        {"Camera-DepthNormalTexture.shader", 0, {}, ""},
    };
    for (const Expected& expected : table)
    {
        SCOPED_TRACE(expected.name);
        auto* shader = m_Registry.GetResource<Shader>(expected.name);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->IsSupported(), expected.passes > 0);
        if (expected.passes > 0)
        {
            EXPECT_EQ(shader->GetParsedShader()->GetActiveSubShader().GetPassCount(), expected.passes);
            EXPECT_EQ(shader->GetTag("RenderType", false, ""), expected.renderType);
        }
        // The defaults hold the properties the text declares.
        for (const char* texture : expected.textures)
        {
            EXPECT_EQ(shader->GetDefaultProperties().m_TexEnvs.count(FastPropertyName(texture)), 1u) << texture;
        }
        if (!expected.textures.empty())
        {
            EXPECT_EQ(shader->GetDefaultProperties().m_Colors.count(FastPropertyName("_Tint")), 1u);
        }
    }
    EXPECT_TRUE(Logged().empty());
}

// The terrain's splat shaders load by their file names and IDs under the names the
// terrain's materials look them up by. Their programs run on the OpenGL device, where
// their pixel tests draw them.
TEST_F(BuiltinResourcesTest, TheSplatShadersLoadUnderTheTerrainsNames)
{
    WriteAndOpenProjectResources();
    const struct
    {
        int fileID;
        const char* file;
        const char* name;
    } table[] = {
        {10516, "TerrainShaders/Splats/BaseMapVertexLit.shader", "Hidden/TerrainEngine/Splatmap/VertexLit-BaseMap"},
        {10515, "TerrainShaders/Splats/BaseMapLightmap.shader", "Hidden/TerrainEngine/Splatmap/Lightmap-BaseMap"},
        {10519, "TerrainShaders/Splats/BaseMapRealtime.shader", "Hidden/TerrainEngine/Splatmap/Realtime-BaseMap"},
        {10506, "TerrainShaders/Splats/FirstPassVertexLit.shader", "Hidden/TerrainEngine/Splatmap/Vertexlit-FirstPass"},
        {10505, "TerrainShaders/Splats/FirstPassLightmap.shader", "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass"},
        {10504, "TerrainShaders/Splats/AddPassVertexLit.shader", "Hidden/TerrainEngine/Splatmap/Vertexlit-AddPass"},
        {10503, "TerrainShaders/Splats/AddPassLightmap.shader", "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"},
        {10517, "TerrainShaders/Splats/AddPassRealtime.shader", "Hidden/TerrainEngine/Splatmap/Realtime-AddPass"},
        {10518, "TerrainShaders/Splats/FirstPassRealtime.shader", "Hidden/TerrainEngine/Splatmap/Realtime-FirstPass"},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.file);
        Shader* shader = StoredShader(row.file, row.fileID, row.name);
        ASSERT_NE(shader, nullptr);
    }
    EXPECT_TRUE(Logged().empty());
}

// The terrain's detail, tree and vegetation shaders load by their file names and IDs
// under the names the detail renderer and the tree prototypes look them up by; the tree
// shaders name the variants that draw their imposter pictures.
TEST_F(BuiltinResourcesTest, TheDetailAndTreeShadersLoadUnderTheirNames)
{
    WriteAndOpenProjectResources();
    const struct
    {
        int fileID;
        const char* file;
        const char* name;
        const char* billboardShader;
    } table[] = {
        {10500, "TerrainShaders/Details/VertexLit.shader", "Hidden/TerrainEngine/Details/Vertexlit", ""},
        {10501, "TerrainShaders/Details/WavingGrass.shader", "Hidden/TerrainEngine/Details/WavingDoublePass", ""},
        {10502, "TerrainShaders/Details/WavingGrassBillboard.shader",
         "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", ""},
        {10507, "TerrainShaders/Trees/BillboardTree.shader", "Hidden/TerrainEngine/BillboardTree", ""},
        {10508, "TerrainShaders/Trees/SH-Tree Bark rendertex.shader",
         "Hidden/TerrainEngine/Soft Occlusion Bark rendertex", ""},
        {10509, "TerrainShaders/Trees/SH-Tree Bark.shader", "Nature/Soft Occlusion Bark",
         "Hidden/TerrainEngine/Soft Occlusion Bark rendertex"},
        {10510, "TerrainShaders/Trees/SH-Tree Leaves rendertex.shader",
         "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex", ""},
        {10511, "TerrainShaders/Trees/SH-Tree Leaves.shader", "Nature/Soft Occlusion Leaves",
         "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex"},
        {10512, "TerrainShaders/Vegetation-TwoPassUnlit.shader", "Nature/Vegetation Two Pass unlit", ""},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.file);
        Shader* shader = StoredShader(row.file, row.fileID, row.name);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetTag("BillboardShader", false, ""), row.billboardShader);
    }
    EXPECT_TRUE(Logged().empty());
}

// The size a PNG file's header gives.
bool PngSize(const std::filesystem::path& path, int& width, int& height)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    const auto word = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    width = word(16);
    height = word(20);
    return true;
}

TEST_F(BuiltinResourcesTest, TheGameSkinsImagesLoadByNameAsClampedTexturesOfTheirFilesSizes)
{
    // The skin itself is written through its stored fields; its images are found by the
    // names the skin's styles were made with.
    WriteAndOpenProjectResources();
    const std::filesystem::path folder =
        std::filesystem::path(BUILTIN_RESOURCES_DESCRIPTION).parent_path() / "GameSkin";
    int found = 0;
    for (const auto& [name, resource] : m_Registry.GetResources())
    {
        if (name.rfind("GameSkin/", 0) != 0 || name.find(".png") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        ++found;
        auto* texture = m_Registry.GetResource<Texture2D>(name);
        ASSERT_NE(texture, nullptr);
        int width = 0, height = 0;
        ASSERT_TRUE(PngSize(folder / name.substr(9), width, height));
        EXPECT_EQ(texture->GetDataWidth(), width);
        EXPECT_EQ(texture->GetDataHeight(), height);
        EXPECT_EQ(texture->GetSettings().m_WrapMode, 1) << "clamped, so that borders do not bleed";
    }
    EXPECT_EQ(found, 26);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(BuiltinResourcesTest, TheDefaultFontComesWithItsAtlasAndItsMaterialOnTheFontShader)
{
    WriteAndOpenProjectResources();
    auto* font = m_Registry.GetResource<Font>(kDefaultFontName);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->IsGridFont());
    EXPECT_GT(font->GetLineSpacing(), 16.0f) << "a 16-pixel face spaces its lines a little wider";
    for (int code = 32; code < 256; ++code)
    {
        if (code >= 127 && code < 160)
            continue;
        EXPECT_TRUE(font->HasCharacter(code)) << code;
    }
    EXPECT_FALSE(font->HasCharacter(0x142)) << "Latin-1 only";

    auto* texture = m_Registry.GetResource<Texture2D>(kDefaultFontName);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(font->GetTexture().Resolve(), texture);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    // Each glyph's rectangle lies inside the atlas and covers some ink of it.
    Rectf vert, uv;
    font->GetCharacterRects('W', vert, uv);
    const int x0 = static_cast<int>(uv.x * static_cast<float>(texture->GetDataWidth()) + 0.5f);
    const int y0 = static_cast<int>(uv.y * static_cast<float>(texture->GetDataHeight()) + 0.5f);
    const int width = static_cast<int>(uv.width * static_cast<float>(texture->GetDataWidth()) + 0.5f);
    const int height = static_cast<int>(uv.height * static_cast<float>(texture->GetDataHeight()) + 0.5f);
    ASSERT_GT(width * height, 0);
    ASSERT_LE(x0 + width, texture->GetDataWidth());
    ASSERT_LE(y0 + height, texture->GetDataHeight());
    int ink = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            ink += texture->GetRawImageData()[y * texture->GetDataWidth() + x] > 128 ? 1 : 0;
    EXPECT_GT(ink, width * height / 4);
    EXPECT_EQ(vert.width, static_cast<float>(width));
    EXPECT_EQ(vert.height, -static_cast<float>(height));

    auto* material = m_Registry.GetResource<Material>(kDefaultFontName);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(font->GetDefaultMaterial().Resolve(), material);
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_EQ(material->GetShader(), m_Registry.GetResource<Shader>("Font.shader"));
    EXPECT_TRUE(material->GetShader()->IsSupported());
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex").GetIndex()), texture);
    const ColorRGBAf color = material->GetColor(FastPropertyName("_Color").GetIndex());
    EXPECT_EQ(color, (ColorRGBAf{1, 1, 1, 1}));
    EXPECT_EQ(material->GetTag("RenderType", false, ""), "Transparent");
    EXPECT_EQ(font->GetPixelScale(), 1.0f);

    // Text without a font of its own is laid out in this one, found through the player's registry.
    if (GetBuiltinResources().GetResources().empty())
        GetBuiltinResources().RegisterAll();
    TextGenerator generator;
    generator.SetText("W");
    ASSERT_NE(generator.GetFont(), nullptr);
    EXPECT_STREQ(generator.GetFont()->GetName(), kDefaultFontName);
    EXPECT_EQ(GetDefaultFont(), generator.GetFont());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(BuiltinResourcesTest, TheWriterRefusesShaderFilesItCannotUse)
{
    const std::string broken = m_Folder / "Broken.shader";
    std::ofstream(broken) << "Shader \"Broken\" { SubShader { Pass { ZTest Sideways } } }";
    const std::string missing = m_Folder / "Missing.shader";
    const std::string includesMissing = m_Folder / "IncludesMissing.shader";
    std::ofstream(includesMissing) << "Shader \"A\" {\n#include \"Programs/None.program\"\n}\n";
    // Includes in a circle, nested too deep, a name without a definition, a malformed
    // definition.
    std::filesystem::create_directories(m_Folder / "Programs");
    std::ofstream(m_Folder / "Programs/Ping.program") << "#include \"Pong.program\"\n";
    std::ofstream(m_Folder / "Programs/Pong.program") << "// back again\n#include \"Ping.program\"\n";
    const std::string circle = m_Folder / "Circle.shader";
    std::ofstream(circle) << "Shader \"B\" {\n#include \"Programs/Ping.program\"\n}\n";
    for (int level = 1; level <= kMaxShaderIncludeDepth; ++level)
        std::ofstream(m_Folder / ("Programs/Level" + std::to_string(level) + ".program"))
            << "#include \"Level" << level + 1 << ".program\"\n";
    std::ofstream(m_Folder / ("Programs/Level" + std::to_string(kMaxShaderIncludeDepth + 1) + ".program")) << "// end\n";
    const std::string deep = m_Folder / "Deep.shader";
    std::ofstream(deep) << "Shader \"C\" {\n#include \"Programs/Level1.program\"\n}\n";
    std::ofstream(m_Folder / "Programs/Unit.program") << "texture[$(UNIT)]\n";
    const std::string undefined = m_Folder / "Undefined.shader";
    std::ofstream(undefined) << "Shader \"D\" {\n#include \"Programs/Unit.program\" UNITS=2\n}\n";
    const std::string malformed = m_Folder / "Malformed.shader";
    std::ofstream(malformed) << "Shader \"E\" {\n#include \"Programs/Unit.program\" UNIT = 2\n}\n";
    const struct
    {
        Json shader;
        const char* error;
    } table[] = {
        {Json{{"file", missing}}, "cannot read the shader file"},
        {Json{{"file", broken}}, "does not parse"},
        {Json{{"name", "Skybox.shader"}}, "object 1 (Shader): \"shader\": unknown key \"name\""},
        {Json::object(), "a shader description is a JSON object with a \"file\""},
        {Json{{"file", 5}}, "object 1 (Shader): \"shader\": \"file\" is a string: 5"},
        {Json{{"file", includesMissing}}, "None.program (included by"},
        {Json{{"file", circle}}, "Ping.program includes itself (through"},
        {Json{{"file", deep}}, "files deep"},
        {Json{{"file", undefined}}, "uses $(UNIT), which its include line does not define"},
        {Json{{"file", malformed}}, "malformed definition \"UNIT\""},
    };
    for (const auto& row : table)
    {
        Json description = {{"objects", Json::array({Json{{"pathID", 1}, {"class", "Shader"}, {"shader", row.shader}}})}};
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(description, bytes, error)) << row.shader.dump();
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
}

// A skin's description holds the skin's stored fields: a field it does not have, or a value
// of the wrong type, is refused with the object and the field named.
TEST_F(BuiltinResourcesTest, TheWriterRefusesSkinFieldsItCannotWrite)
{
    const struct
    {
        Json skin;
        const char* error;
    } table[] = {
        {Json{{"m_Fnot", Json{{"m_FileID", 0}, {"m_PathID", 0}}}}, "object 3 (MonoBehaviour): \"guiSkin\": no field \"m_Fnot\""},
        {Json{{"m_box", {{"m_WordWrap", "yes"}}}}, "object 3 (MonoBehaviour): \"guiSkin\": "},
        {Json{{"m_button", {{"m_Paddding", {{"left", 2}}}}}},
         "object 3 (MonoBehaviour): \"guiSkin\": no field \"m_button.m_Paddding\""},
    };
    for (const auto& row : table)
    {
        const Json description = {
            {"objects", Json::array({Json{{"pathID", 3}, {"class", "MonoBehaviour"}, {"guiSkin", row.skin}}})}};
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(WriteSerializedFileFromJson(description, bytes, error)) << row.skin.dump();
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
}

TEST_F(BuiltinResourcesTest, AnIncludeLineIsReplacedByTheIncludedFileInTheStoredText)
{
    std::filesystem::create_directories(m_Folder / "Programs");
    const std::string pass = "Pass { Tags { \"LightMode\" = \"Always\" } Color (0.25, 0.5, 0.75, 1) }";
    std::ofstream(m_Folder / "Programs/Flat.program") << "// one flat pass\n" << pass;
    const std::string path = m_Folder / "Including.shader";
    std::ofstream(path) << "Shader \"Including\" {\nSubShader {\n  #include \"Programs/Flat.program\"  \n}\n}\n";
    auto* shader =
        static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Unregistered));
    std::string error;
    EXPECT_TRUE(LoadShaderFromDescription(Json{{"file", path}}, *shader, error)) << error;
    EXPECT_EQ(shader->GetScriptText(),
              "Shader \"Including\" {\nSubShader {\n// one flat pass\n" + pass + "\n}\n}\n");
    EXPECT_EQ(shader->GetDeclaredName(), "Including");
    EXPECT_EQ(shader->GetParsedShader()->GetActiveSubShader().GetPassCount(), 1);
    DeleteObjectWithAllocator(shader);
}

// An include line's definitions stand in for their names in the file it includes, even in
// that file's own include lines, and reach no further; the same file included twice with
// other definitions gives two texts, and includes nest.
TEST_F(BuiltinResourcesTest, IncludedFilesTakeTheDefinitionsOfTheirIncludeLine)
{
    std::filesystem::create_directories(m_Folder / "Programs/Parts");
    std::ofstream(m_Folder / "Programs/Tinted.program") << "Pass { Tags { \"LightMode\" = \"$(MODE)\" }\n"
                                                        << "#include \"Parts/$(PART).part\" CHANNEL=$(CHANNEL)\n}";
    std::ofstream(m_Folder / "Programs/Parts/Colour.part") << "  Color ($(CHANNEL), 0.5, 0.75, 1)\n";
    const std::string path = m_Folder / "Defining.shader";
    std::ofstream(path) << "Shader \"Defining\" {\nSubShader {\n"
                        << "#include \"Programs/Tinted.program\" MODE=Always PART=Colour CHANNEL=0.25\n"
                        << "#include \"Programs/Tinted.program\" MODE=Vertex PART=Colour CHANNEL=1\n}\n}\n";
    std::string text, error;
    ASSERT_TRUE(ReadShaderFileText(path, text, error)) << error;
    EXPECT_EQ(text, "Shader \"Defining\" {\nSubShader {\n"
                    "Pass { Tags { \"LightMode\" = \"Always\" }\n  Color (0.25, 0.5, 0.75, 1)\n}\n"
                    "Pass { Tags { \"LightMode\" = \"Vertex\" }\n  Color (1, 0.5, 0.75, 1)\n}\n}\n}\n");
    // The part's name is defined for the program only, not for the part it includes.
    std::ofstream(m_Folder / "Programs/Parts/Leaky.part") << "$(PART)\n";
    std::ofstream(path) << "Shader \"Defining\" {\n#include \"Programs/Tinted.program\" MODE=Always PART=Leaky "
                           "CHANNEL=1\n}\n";
    EXPECT_FALSE(ReadShaderFileText(path, text, error));
    EXPECT_NE(error.find("uses $(PART)"), std::string::npos) << error;
}

// Every lit and blended shader of the file under its file ID and file name, parsed into the
// name that scripts find it by (and, through the script mapper's table, by its old name);
// each has a subshader the null device can run (the fixed-function fallback where the
// first needs programs).
TEST_F(BuiltinResourcesTest, TheShadersLoadByFileNameAndAreFoundByTheirNamesAndOldNames)
{
    WriteAndOpenProjectResources();
    auto* mapper =
        static_cast<ScriptMapper*>(CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    const struct
    {
        int fileID;
        const char* file;
        const char* name;
        const char* oldName;
    } table[] = {
        {6, "Normal-VertexLit.shader", "VertexLit", " VertexLit"},
        {1, "Normal-DiffuseFast.shader", "Diffuse Fast", " Diffuse (fast)"},
        {7, "Normal-Diffuse.shader", "Diffuse", " Diffuse"},
        {2, "Normal-Bumped.shader", "Bumped Diffuse", " Bumped"},
        {3, "Normal-Glossy.shader", "Specular", " Glossy"},
        {4, "Normal-BumpSpec.shader", "Bumped Specular", " BumpedSpecular"},
        {5, "Normal-DiffuseDetail.shader", "Diffuse Detail", " DiffuseDetail"},
        {8, "Normal-Parallax.shader", "Parallax Diffuse", "ParallaxBump/Diffuse"},
        {9, "Normal-ParallaxSpec.shader", "Parallax Specular", "ParallaxBump/Specular"},
        {14, "Illumin-VertexLit.shader", "Self-Illumin/VertexLit", nullptr},
        {10, "Illumin-Diffuse.shader", "Self-Illumin/Diffuse", nullptr},
        {11, "Illumin-Bumped.shader", "Self-Illumin/Bumped Diffuse", "Self-Illumin/Bumped"},
        {12, "Illumin-Glossy.shader", "Self-Illumin/Specular", "Self-Illumin/Glossy"},
        {13, "Illumin-BumpSpec.shader", "Self-Illumin/Bumped Specular", "Self-Illumin/BumpedSpecular"},
        {15, "Illumin-Parallax.shader", "Self-Illumin/Parallax Diffuse", "ParallaxBump/IlluminDiffuse"},
        {16, "Illumin-ParallaxSpec.shader", "Self-Illumin/Parallax Specular", "ParallaxBump/IlluminSpecular"},
        {24, "Reflect-VertexLit.shader", "Reflective/VertexLit", nullptr},
        {25, "Reflect-BumpNolight.shader", "Reflective/Bumped Unlit", nullptr},
        {20, "Reflect-Diffuse.shader", "Reflective/Diffuse", nullptr},
        {21, "Reflect-Bumped.shader", "Reflective/Bumped Diffuse", "Reflective/Bumped"},
        {26, "Reflect-BumpVertexLit.shader", "Reflective/Bumped VertexLit", nullptr},
        {22, "Reflect-Glossy.shader", "Reflective/Specular", "Reflective/Glossy"},
        {23, "Reflect-BumpSpec.shader", "Reflective/Bumped Specular", "Reflective/BumpedSpecular"},
        {27, "Reflect-Parallax.shader", "Reflective/Parallax Diffuse", "ParallaxBump/ReflectDiffuse"},
        {28, "Reflect-ParallaxSpec.shader", "Reflective/Parallax Specular", "ParallaxBump/ReflectSpecular"},
        {34, "Alpha-VertexLit.shader", "Transparent/VertexLit", "Alpha/VertexLit"},
        {30, "Alpha-Diffuse.shader", "Transparent/Diffuse", "Alpha/Diffuse"},
        {31, "Alpha-Bumped.shader", "Transparent/Bumped Diffuse", "Alpha/Bumped"},
        {32, "Alpha-Glossy.shader", "Transparent/Specular", "Alpha/Glossy"},
        {33, "Alpha-BumpSpec.shader", "Transparent/Bumped Specular", "Alpha/BumpedSpecular"},
        {35, "Alpha-Parallax.shader", "Transparent/Parallax Diffuse", "ParallaxBump/AlphaDiffuse"},
        {36, "Alpha-ParallaxSpec.shader", "Transparent/Parallax Specular", "ParallaxBump/AlphaSpecular"},
        {50, "AlphaTest-VertexLit.shader", "Transparent/Cutout/VertexLit", nullptr},
        {51, "AlphaTest-Diffuse.shader", "Transparent/Cutout/Diffuse", nullptr},
        {52, "AlphaTest-Bumped.shader", "Transparent/Cutout/Bumped Diffuse", nullptr},
        {53, "AlphaTest-Glossy.shader", "Transparent/Cutout/Specular", nullptr},
        {54, "AlphaTest-BumpSpec.shader", "Transparent/Cutout/Bumped Specular", nullptr},
        {40, "Lightmap-VertexLit.shader", "Lightmapped/VertexLit", nullptr},
        {41, "Lightmap-Diffuse.shader", "Lightmapped/Diffuse", nullptr},
        {42, "Lightmap-Bumped.shader", "Lightmapped/Bumped Diffuse", "Lightmapped/Bumped"},
        {43, "Lightmap-Glossy.shader", "Lightmapped/Specular", "Lightmapped/Glossy"},
        {44, "Lightmap-BumpSpec.shader", "Lightmapped/Bumped Specular", "Lightmapped/BumpedSpecular"},
        {100, "Decal.shader", "Decal", " Decal"},
        {101, "Flare.shader", "FX/Flare", nullptr},
        {200, "Particle Add.shader", "Particles/Additive", nullptr},
        {201, "Particle AddMultiply.shader", "Particles/Additive-Multiply", nullptr},
        {202, "Particle AddSmooth.shader", "Particles/Additive (Soft)", nullptr},
        {203, "Particle Alpha Blend.shader", "Particles/Alpha Blended", nullptr},
        {205, "Particle Multiply.shader", "Particles/Multiply", nullptr},
        {206, "Particle MultiplyDouble.shader", "Particles/Multiply (Double)", nullptr},
        {207, "Particle Premultiply Blend.shader", "Particles/Alpha Blended Premultiply", nullptr},
        {208, "Particle VertexLit Blended.shader", "Particles/VertexLit Blended", nullptr},
    };
    std::vector<Shader*> shaders;
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.file);
        Shader* shader = StoredShader(row.file, row.fileID, row.name);
        ASSERT_NE(shader, nullptr);
        // Stored under the same name, which scripts of old data see.
        EXPECT_STREQ(shader->NamedObject::GetName(), row.name);
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_EQ(shader->GetDefaultProperties().m_TexEnvs.count(FastPropertyName("_MainTex")), 1u);
        mapper->GetShaders().Add(shader, row.name);
        shaders.push_back(shader);
    }
    for (std::size_t i = 0; i < std::size(table); ++i)
    {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(mapper->FindShader(table[i].name), shaders[i]);
        if (table[i].oldName != nullptr)
        {
            EXPECT_EQ(mapper->FindShader(table[i].oldName), shaders[i]) << '"' << table[i].oldName << '"';
        }
    }
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DestroySingleObject(mapper);
}

// Every shader object of the file, the skybox, depth and font shaders too, is stored
// under the name its text declares.
TEST_F(BuiltinResourcesTest, EveryShaderIsStoredUnderItsDeclaredName)
{
    WriteAndOpenProjectResources();
    int shaders = 0;
    for (const auto& [file, resource] : m_Registry.GetResources())
    {
        if (resource.classID != Shader::kClassID)
            continue;
        // Every shader the registry lists is in the file.
        auto* shader = m_Registry.GetResource<Shader>(file);
        EXPECT_NE(shader, nullptr) << file;
        if (shader == nullptr)
            continue;
        ++shaders;
        EXPECT_FALSE(shader->GetDeclaredName().empty()) << file;
        EXPECT_EQ(shader->NamedObject::GetName(), shader->GetDeclaredName()) << file;
    }
    EXPECT_GE(shaders, 75);
}

// A game written with its player settings, without a script mapper or with an empty one of
// its own: the script mapper, read from its main data as the player reads it, finds every
// shader of the built-in file under the name its text declares, and no shader's fall-back
// goes missing when the shaders load. Each fall-back chain then ends at a shader without
// one, never coming back to a shader on it.
TEST_F(BuiltinResourcesTest, EveryBuiltinShadersFallbackChainResolvesInAWrittenGame)
{
    // The writer's table lists exactly the file's shaders.
    std::set<std::int32_t> fileIDs;
    for (const Json& object : m_Description["files"]["quarn/quarn default resources"]["objects"])
        if (object["class"] == "Shader")
            fileIDs.insert(object["pathID"].get<std::int32_t>());
    std::set<std::int32_t> listed;
    for (const BuiltinShaderName& entry : GetBuiltinShaderNames())
        listed.insert(entry.fileID);
    EXPECT_EQ(listed, fileIDs);

    const Json settings = Json{{"pathID", 1}, {"class", "PlayerSettings"}};
    const Json games[] = {
        Json{{"objects", Json::array({settings})}},
        Json{{"objects", Json::array({settings, Json{{"pathID", 5}, {"class", "ScriptMapper"}}})}},
    };
    for (const Json& mainData : games)
    {
        SCOPED_TRACE(mainData.dump());
        // The built-in file is written with the first game; the second rewrites mainData.
        Json game = mainData == games[0] ? m_Description : Json{{"files", Json::object()}};
        game["files"]["mainData"] = mainData;
        std::string error;
        ASSERT_TRUE(WriteDataFolderFromJson(game, m_Folder.Path(), error, nullptr)) << error;
        // Opened as Open does, without registering the built-in resources again.
        m_Manager = std::make_unique<PlayerPersistentManager>();
        m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath, m_Folder / "quarn/quarn default resources");
        PPtr<ScriptMapper> mapper;
        mapper.SetInstanceID(m_Manager->InstanceIDForPathAndFileID(m_Folder / "mainData", 5));
        EXPECT_NE(mapper.Resolve(), nullptr) << "mainData holds no script mapper";
        if (mapper.Resolve() == nullptr)
            continue;
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);

        std::vector<Shader*> shaders;
        std::string printed;
        {
            CapturedOutput console;
            for (const std::int32_t fileID : fileIDs)
            {
                PPtr<Shader> shader;
                shader.SetInstanceID(
                    m_Manager->InstanceIDForPathAndFileID(PersistentManager::kBuiltinResourcesPath, fileID));
                EXPECT_NE(shader.Resolve(), nullptr) << "file ID " << fileID;
                if (shader.Resolve() != nullptr)
                    shaders.push_back(shader);
            }
            std::fflush(stdout);
            printed = console.Text();
        }
        EXPECT_EQ(printed.find("fallback shader"), std::string::npos) << printed;

        std::map<std::string, std::vector<std::string>> chains;
        for (Shader* shader : shaders)
        {
            const std::string name = shader->GetDeclaredName();
            SCOPED_TRACE(name);
            EXPECT_EQ(mapper->FindShader(name), shader);
            std::vector<std::string>& chain = chains[name];
            chain.push_back(name);
            for (const Shader* link = shader; !link->GetParsedShader()->GetFallbackName().empty();)
            {
                const std::string& next = link->GetParsedShader()->GetFallbackName();
                ASSERT_EQ(std::find(chain.begin(), chain.end(), next), chain.end()) << "the chain comes back to " << next;
                chain.push_back(next);
                link = mapper->FindShader(next);
                ASSERT_NE(link, nullptr) << "fallback " << next << " not found";
            }
        }
        // Some chains, as the shaders' texts name their fall-backs.
        EXPECT_EQ(chains["Diffuse"], (std::vector<std::string>{"Diffuse", "VertexLit"}));
        EXPECT_EQ(chains["Transparent/Bumped Specular"],
                  (std::vector<std::string>{"Transparent/Bumped Specular", "Transparent/Specular",
                                            "Transparent/Diffuse", "Transparent/VertexLit"}));
        EXPECT_EQ(chains["Reflective/Parallax Specular"],
                  (std::vector<std::string>{"Reflective/Parallax Specular", "Reflective/Bumped Specular",
                                            "Reflective/Specular", "Reflective/VertexLit", "VertexLit"}));
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        DestroySingleObject(mapper);
        // The next game is opened afresh, its shaders loaded again.
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        m_Manager.reset();
    }
}

// A game's material refers to a built-in shader by its file ID in the built-in resource
// file; it loads with that shader and the shader's defaults for what it does not store.
TEST_F(BuiltinResourcesTest, AMaterialStoredWithABuiltinShaderFileIDLoadsWithThatShader)
{
    Json description = m_Description;
    description["files"]["level0"] = Json::parse(R"({
      "externals": [ { "pathName": "Library/quarn default resources" } ],
      "objects": [ { "pathID": 2, "class": "Material",
                     "values": { "m_Name": "Shiny", "m_Shader": { "m_FileID": 1, "m_PathID": 4 } } } ] })");
    WriteAndOpen(description);
    auto* material = dynamic_instanceID_cast<Material>(
        m_Manager->InstanceIDForPathAndFileID(m_Folder / "level0", 2));
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_EQ(material->GetShader()->GetDeclaredName(), "Bumped Specular");
    EXPECT_EQ(material->GetShader(), m_Registry.GetResource<Shader>("Normal-BumpSpec.shader"));
    EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_Shininess").index), 0.078125f);
    DestroySingleObject(material);
}

// The soft additive particles declare the soft-particle factor: a material without it gets
// the default, one that stores it keeps its value.
TEST_F(BuiltinResourcesTest, TheSoftParticleMaterialsCarryTheSoftParticleFactor)
{
    Json description = m_Description;
    description["files"]["level0"] = Json::parse(R"({
      "externals": [ { "pathName": "Library/quarn default resources" } ],
      "objects": [ { "pathID": 2, "class": "Material",
                     "values": { "m_Name": "Sparks", "m_Shader": { "m_FileID": 1, "m_PathID": 202 } } },
                   { "pathID": 3, "class": "Material",
                     "values": { "m_Name": "Embers", "m_Shader": { "m_FileID": 1, "m_PathID": 202 },
                                 "m_SavedProperties": { "m_Floats": { "Array": [
                                   { "first": { "name": "_InvFade" }, "second": 2.5 } ] } } } } ] })");
    WriteAndOpen(description);
    const std::pair<int, float> rows[] = {{2, 1.0f}, {3, 2.5f}};
    for (const auto& [pathID, factor] : rows)
    {
        auto* material = dynamic_instanceID_cast<Material>(
            m_Manager->InstanceIDForPathAndFileID(m_Folder / "level0", pathID));
        ASSERT_NE(material, nullptr) << pathID;
        ASSERT_NE(material->GetShader(), nullptr) << pathID;
        EXPECT_EQ(material->GetShader()->GetDeclaredName(), "Particles/Additive (Soft)");
        EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_InvFade").index), factor) << pathID;
        DestroySingleObject(material);
    }
}

// The transparent and particle shaders draw after the opaque queues, the cut-out ones just
// after the opaque geometry, the others with it; each is named as its text declares.
TEST_F(BuiltinResourcesTest, TheBlendedShadersTakeTheQueuesOfTheirFamiliesAndTheirDeclaredNames)
{
    WriteAndOpenProjectResources();
    const struct
    {
        const char* file;
        int queue;
    } table[] = {
        {"Alpha-VertexLit.shader", 3000},
        {"Alpha-Diffuse.shader", 3000},
        {"Alpha-Bumped.shader", 3000},
        {"Alpha-Glossy.shader", 3000},
        {"Alpha-BumpSpec.shader", 3000},
        {"Alpha-Parallax.shader", 3000},
        {"Alpha-ParallaxSpec.shader", 3000},
        {"AlphaTest-VertexLit.shader", 2450},
        {"AlphaTest-Diffuse.shader", 2450},
        {"AlphaTest-Bumped.shader", 2450},
        {"AlphaTest-Glossy.shader", 2450},
        {"AlphaTest-BumpSpec.shader", 2450},
        {"Lightmap-VertexLit.shader", 2000},
        {"Lightmap-Diffuse.shader", 2000},
        {"Lightmap-Bumped.shader", 2000},
        {"Lightmap-Glossy.shader", 2000},
        {"Lightmap-BumpSpec.shader", 2000},
        {"Decal.shader", 2000},
        {"Flare.shader", 3000},
        {"Particle Add.shader", 3000},
        {"Particle AddMultiply.shader", 3000},
        {"Particle AddSmooth.shader", 3000},
        {"Particle Alpha Blend.shader", 3000},
        {"Particle Multiply.shader", 3000},
        {"Particle MultiplyDouble.shader", 3000},
        {"Particle Premultiply Blend.shader", 3000},
        {"Particle VertexLit Blended.shader", 3000},
    };
    for (const auto& row : table)
    {
        auto* shader = m_Registry.GetResource<Shader>(row.file);
        ASSERT_NE(shader, nullptr) << row.file;
        EXPECT_EQ(shader->GetParsedShader()->GetRenderQueue(), row.queue) << row.file;
        // Scripts see the shader object under the name they find it by.
        EXPECT_EQ(shader->GetName(), shader->GetDeclaredName()) << row.file;
    }
}

// The default particle material draws the alpha-blended particle shader with the default
// particle sprite; a material whose built-in shader the file lacks draws with the error
// shader, as any material without a shader does.
TEST_F(BuiltinResourcesTest, BuiltinMaterialsLoadWithTheShaderOfTheirFileID)
{
    Json description = m_Description;
    Json& objects = description["files"]["quarn/quarn default resources"]["objects"];
    objects.push_back(Json{{"pathID", 10399},
                           {"class", "Material"},
                           {"values", {{"m_Name", "Orphan"}, {"m_Shader", {{"m_FileID", 0}, {"m_PathID", 204}}}}},
                           {"danglingPointers", {"m_Shader"}}});
    WriteAndOpen(description);

    auto* particle = m_Registry.GetResource<Material>("Default-Particle.mat");
    ASSERT_NE(particle, nullptr);
    ASSERT_NE(particle->GetShader(), nullptr);
    EXPECT_EQ(particle->GetShader(), m_Registry.GetResource<Shader>("Particle Alpha Blend.shader"));
    EXPECT_EQ(particle->GetShader()->GetDeclaredName(), "Particles/Alpha Blended");
    auto* sprite = m_Registry.GetResource<Texture2D>("Default-Particle.psd");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(particle->GetTexture(FastPropertyName("_MainTex").GetIndex()), sprite);
    EXPECT_EQ(sprite->GetDataWidth(), 64);
    for (const char* notice : {"EscToExit_back.png", "EscToExit_text.png"})
    {
        EXPECT_NE(m_Registry.GetResource<Texture2D>(notice), nullptr) << notice;
    }

    PPtr<Material> stored;
    stored.SetInstanceID(m_Manager->InstanceIDForPathAndFileID(PersistentManager::kBuiltinResourcesPath, 10399));
    Material* orphan = stored.Resolve();
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetShader(), Shader::GetDefault());
    EXPECT_EQ(orphan->GetShader()->GetParsedShader(), GetErrorShader());
    DestroySingleObject(orphan);
}
