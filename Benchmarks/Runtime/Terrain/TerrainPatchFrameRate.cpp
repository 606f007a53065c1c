// The terrain patch renderer drawing in a window, the figure of
// Tools/bench/terrain-patches-vs-godot.sh: the 513 x 513 terrain of PatchFlightWorld.h with
// four splat layers (64 x 64 textures of their own colours, weighted by height bands), lit
// by ambient light and a sun, drawn by the built-in vertex-lit splat shaders on the OpenGL
// device in an 800 x 600 window (vsync off), the camera on the patch benchmarks' loop one
// step a frame. The camera's terrain-culling hook runs the three patch steps, as the script
// side does. Every frame of the flight is timed, the first ones too (they build the first
// patch meshes); the program prints "frames_per_second <value>".
//
//   TerrainPatchFrameRate [--frames N]          N frames of the flight (default one loop)
//   TerrainPatchFrameRate --write-godot FOLDER [--frames N]
//       writes, on the null device, what Godot's side of the comparison draws:
//       heights.bin  513 x 513 little-endian floats, the world heights, x fastest
//       colours.bin  the terrain data's base map (512 x 512 RGBA bytes, rows of z): the
//                    splat layers blended as the far patches draw them
//       flight.bin   per frame six floats: the camera's position and the point one unit
//                    ahead of it

#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"
#include "Benchmarks/Runtime/Terrain/PatchFlightWorld.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "PlatformDependent/Win/opengl/GLContextWin.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace patchflight;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kLayers = 4;
const ColorRGBA32 kLayerColours[kLayers] = {
    {194, 178, 128, 255}, {76, 130, 60, 255}, {120, 110, 100, 255}, {235, 235, 240, 255}};
// Where each layer's height band (a fraction of the terrain's height) peaks.
const float kBandPeaks[kLayers] = {0.1f, 0.25f, 0.4f, 0.55f};
const char* const kShaderFiles[3] = {"BaseMapVertexLit.shader", "FirstPassVertexLit.shader",
                                     "AddPassVertexLit.shader"};

TerrainRenderer* gRenderer = nullptr;

// What the script side does for each camera: the three patch steps, vertex-lit.
void CullTerrain(Camera& camera, std::uint32_t)
{
    gRenderer->RenderStep1(camera, 0, 0, kPixelError, kBaseMapDistance);
    gRenderer->RenderStep2();
    gRenderer->RenderStep3(camera, 0, 100.0f, false);
}

void StartEngine()
{
    (void)GetRenderManager();
    (void)GetScene();
    RegisterAllClasses();
    InitializeMessageNumbers();
    GetManagerContext().InitializeClassIDs();
    InitializeAllClasses();
    InitializeMessageHandlers();
}

template <typename T>
T* Create()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}

// The OpenGL device with a shown window of the comparison's size, its context current.
bool CreateWindowDevice()
{
    return glbench::CreateWindowedDevice("terrain patches", kWindowWidth, kWindowHeight, true) != nullptr;
}

bool CreateNullDevice()
{
    RegisterNullGfxDeviceCreator();
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    return CreateGfxDevice(choice);
}

bool LoadSplatShaders(ScriptMapper& mapper)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        std::string text, error;
        const std::string path = std::string(BUILTIN_SHADER_FOLDER) + "/TerrainShaders/Splats/" + kShaderFiles[kind];
        if (!ReadShaderFileText(path, text, error))
        {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        auto* shader = Create<Shader>();
        if (!shader->SetScriptText(text))
        {
            std::fprintf(stderr, "%s does not parse\n", path.c_str());
            return false;
        }
        mapper.GetShaders().Add(shader, SplatMaterials::GetShaderName(0, kind));
    }
    return true;
}

// A layer's texture: its colour with a faint 8-texel checker, so that it is sampled like
// a real one.
Texture2D* LayerTexture(const ColorRGBA32& colour)
{
    auto* texture = Create<Texture2D>();
    texture->Resize(64, 64, kTexFormatARGB32, true);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float shade = ((x / 8 + y / 8) % 2 == 0) ? 1.0f : 0.85f;
            ColorRGBAf texel = colour.ToColorRGBAf();
            texel.r *= shade;
            texel.g *= shade;
            texel.b *= shade;
            texture->SetPixel(0, x, y, texel);
        }
    texture->UpdateImageData();
    return texture;
}

TerrainData* MakeTerrain()
{
    auto* data = Create<TerrainData>();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kResolution);
    heightmap.SetSize(Vector3f(kSize, kHeight, kSize));
    const std::vector<float> heights = Hills().Sample(heightmap.GetWidth());
    heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetLength(), heights.data(), false);

    std::vector<SplatPrototype> prototypes(kLayers);
    for (int i = 0; i < kLayers; ++i)
    {
        prototypes[static_cast<std::size_t>(i)].texture = LayerTexture(kLayerColours[i]);
        prototypes[static_cast<std::size_t>(i)].tileSize = Vector2f(20.0f, 20.0f);
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetSplatPrototypes(prototypes);
    // Height bands: each layer's weight falls off linearly 0.15 away from its peak; the
    // weights of a texel sum to one.
    const int resolution = splats.GetAlphamapResolution();
    std::vector<float> weights(static_cast<std::size_t>(resolution * resolution * kLayers));
    for (int y = 0; y < resolution; ++y)
        for (int x = 0; x < resolution; ++x)
        {
            const float u = (x + 0.5f) / resolution, v = (y + 0.5f) / resolution;
            const float height = heightmap.GetInterpolatedHeight(u, v) / kHeight;
            float band[kLayers], sum = 0.0f;
            for (int i = 0; i < kLayers; ++i)
            {
                band[i] = std::max(0.0f, 1.0f - std::fabs(height - kBandPeaks[i]) / 0.15f);
                sum += band[i];
            }
            // Below the first peak and above the last the end layers cover alone.
            if (sum <= 0.0f)
            {
                band[height < kBandPeaks[0] ? 0 : kLayers - 1] = 1.0f;
                sum = 1.0f;
            }
            for (int i = 0; i < kLayers; ++i)
                weights[static_cast<std::size_t>((y * resolution + x) * kLayers + i)] = band[i] / sum;
        }
    splats.SetAlphamaps(0, 0, resolution, resolution, weights.data());
    splats.RecalculateBaseMapIfDirty();
    return data;
}

bool WriteFile(const std::string& path, const void* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// The files Godot's scene reads (see the head of this file).
bool WriteGodotData(const std::string& folder, TerrainData& data, int frames)
{
    const Heightmap& heightmap = data.GetHeightmap();
    std::vector<float> heights(static_cast<std::size_t>(kResolution * kResolution));
    for (int z = 0; z < kResolution; ++z)
        for (int x = 0; x < kResolution; ++x)
            heights[static_cast<std::size_t>(z * kResolution + x)] = heightmap.GetHeight(x, z);
    Texture2D* baseMap = data.GetSplatDatabase().GetBaseMap();
    if (baseMap == nullptr)
        return false;
    const std::size_t baseMapBytes =
        static_cast<std::size_t>(baseMap->GetDataWidth()) * static_cast<std::size_t>(baseMap->GetDataHeight()) * 4;
    std::vector<float> flight;
    for (int frame = 0; frame < frames; ++frame)
    {
        const Pose pose = FlightPose(heightmap, frame);
        const Vector3f ahead = pose.position + RotateVectorByQuat(pose.rotation, Vector3f(0.0f, 0.0f, 1.0f));
        flight.insert(flight.end(), {pose.position.x, pose.position.y, pose.position.z, ahead.x, ahead.y, ahead.z});
    }
    return WriteFile(folder + "/heights.bin", heights.data(), heights.size() * sizeof(float)) &&
           WriteFile(folder + "/colours.bin", baseMap->GetImageLevelData(0, 0), baseMapBytes) &&
           WriteFile(folder + "/flight.bin", flight.data(), flight.size() * sizeof(float));
}

void Usage()
{
    std::fprintf(stderr, "usage: TerrainPatchFrameRate [--frames N] [--write-godot FOLDER]\n");
}
} // namespace

int main(int argc, char** argv)
{
    int frames = kFlightFrames;
    std::string godotFolder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--write-godot") == 0 && i + 1 < argc)
            godotFolder = argv[++i];
        else
        {
            Usage();
            return 2;
        }
    }
    if (frames <= 0)
    {
        Usage();
        return 2;
    }

    StartEngine();
    const bool device = godotFolder.empty() ? CreateWindowDevice() : CreateNullDevice();
    if (!device)
    {
        std::fprintf(stderr, "no graphics device\n");
        return 1;
    }
    InitializeBuiltinTextures();
    EnsureShaderSystem();
    auto* manager = Create<RenderManager>();
    SetManagerInContext(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf{0.0f, 0.0f, static_cast<float>(kWindowWidth), static_cast<float>(kWindowHeight)});
    auto* scene = Create<Scene>();
    SetManagerInContext(ManagerContext::kScene, scene);
    auto* settings = Create<RenderSettings>();
    settings->Reset();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    settings->SetAmbientLight(ColorRGBAf{0.5f, 0.5f, 0.55f, 1.0f});
    TerrainData* data = MakeTerrain();
    if (!godotFolder.empty())
    {
        if (!WriteGodotData(godotFolder, *data, frames))
        {
            std::fprintf(stderr, "cannot write the files in %s\n", godotFolder.c_str());
            return 1;
        }
        return 0;
    }
    // The splat shaders need fragment programs, which the null device has not.
    auto* mapper = Create<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    if (!LoadSplatShaders(*mapper))
        return 1;

    GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    auto* camera = cameraObject.QueryComponent<Camera>();
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.5f, 0.6f, 0.8f, 1.0f});
    camera->SetFieldOfView(60.0f);
    camera->SetNearClipPlane(0.3f);
    camera->SetFarClipPlane(1500.0f);
    GameObject& sunObject = CreateGameObject("sun", "Transform", nullptr);
    std::string error;
    auto* sun = static_cast<Light*>(AddComponent(sunObject, Light::kClassID, nullptr, &error));
    if (sun == nullptr)
    {
        std::fprintf(stderr, "no light: %s\n", error.c_str());
        return 1;
    }
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf{0.8f, 0.8f, 0.7f, 1.0f});
    sun->SetIntensity(1.0f);
    // Shining along +z turned 0.9 radians down about x.
    sunObject.QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 0.9f));

    auto renderer = std::make_unique<TerrainRenderer>(data->GetInstanceID(), Vector3f::zero);
    gRenderer = renderer.get();
    SetTerrainCullHook(&CullTerrain);

    GfxDevice& gfx = GetGfxDevice();
    Transform* cameraTransform = cameraObject.QueryComponent<Transform>();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame)
    {
        const Pose pose = FlightPose(data->GetHeightmap(), frame);
        cameraTransform->SetPosition(pose.position);
        cameraTransform->SetRotation(pose.rotation);
        UpdateChangedRenderers();
        gfx.BeginFrame();
        manager->RenderOnscreenCameras();
        gfx.EndFrame();
        gfx.PresentFrame();
        while (DispatchNextSdlEvent())
        {
        }
    }
    gfx.FinishRendering();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames_per_second %.2f\n", frames / seconds);
    std::fflush(stdout);

    SetTerrainCullHook(nullptr);
    renderer.reset();
    // The process ends here: the device, window and objects go with it.
    std::_Exit(0);
}
