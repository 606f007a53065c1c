#pragma once
// What the terrain frame-rate programs share: the engine started with a window device (or
// the null device to write Godot's files), the 513 x 513 terrain of PatchFlightWorld.h with
// four splat layers (64 x 64 textures of their own colours, weighted by height bands), the
// built-in shaders read from their files, a camera and a sun under ambient light, the
// flight's poses, and the files Godot's side reads (heights and the base map's colours).
// Programs that include it define BUILTIN_SHADER_FOLDER.

#include "Benchmarks/Runtime/GfxDevice/opengl/GLBenchmarkDevice.h"
#include "Benchmarks/Runtime/Terrain/PatchFlightWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace terrainscene
{
using namespace patchflight;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kLayers = 4;
inline const ColorRGBA32 kLayerColours[kLayers] = {
    {194, 178, 128, 255}, {76, 130, 60, 255}, {120, 110, 100, 255}, {235, 235, 240, 255}};
// Where each layer's height band (a fraction of the terrain's height) peaks.
inline const float kBandPeaks[kLayers] = {0.1f, 0.25f, 0.4f, 0.55f};
inline const ColorRGBAf kAmbient{0.5f, 0.5f, 0.55f, 1.0f};

inline void StartEngine()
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

// The OpenGL device with a shown window of the comparison's size (vsync off), its context
// current; or the null device, which writes Godot's files without a display.
inline bool CreateDevice(bool window, const char* title)
{
    if (window)
        return glbench::CreateWindowedDevice(title, kWindowWidth, kWindowHeight, true) != nullptr;
    return StartNullGfxDevice();
}

// The render manager, scene and render settings (the comparison's ambient light), after the
// device: the built-in textures and the shader system first.
inline RenderManager* MakeManagers()
{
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
    settings->SetAmbientLight(kAmbient);
    auto* mapper = Create<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    return manager;
}

// Reads a built-in shader file (a path below the built-in shader folder) and registers it
// under name in the script mapper; when required, false unless the device supports it.
inline bool LoadBuiltinShader(const std::string& file, const std::string& name, bool required = true)
{
    std::string text, error;
    const std::string path = std::string(BUILTIN_SHADER_FOLDER) + "/" + file;
    if (!ReadShaderFileText(path, text, error))
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    auto* shader = Create<Shader>();
    const bool supported = shader->SetScriptText(text);
    if (!supported && required)
    {
        std::fprintf(stderr, "%s does not parse or is not supported\n", path.c_str());
        return false;
    }
    GetScriptMapper()->GetShaders().Add(shader, name);
    return true;
}

// The vertex-lit splat shaders the patches draw with.
inline bool LoadSplatShaders()
{
    const char* const files[3] = {"BaseMapVertexLit.shader", "FirstPassVertexLit.shader", "AddPassVertexLit.shader"};
    for (int kind = 0; kind < 3; ++kind)
        if (!LoadBuiltinShader(std::string("TerrainShaders/Splats/") + files[kind], SplatMaterials::GetShaderName(0, kind)))
            return false;
    return true;
}

// A layer's texture: its colour with a faint 8-texel checker, so that it is sampled like
// a real one.
inline Texture2D* LayerTexture(const ColorRGBA32& colour)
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

// The flight's terrain: the heights of PatchFlightWorld.h and the four splat layers, the
// base map made.
inline TerrainData* MakeTerrain()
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

// The camera (60 degrees, clear to the sky colour) and the sun (shining along +z turned
// 0.9 radians down about x).
inline Camera* MakeCameraAndSun(Light*& sun)
{
    GameObject& cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    auto* camera = cameraObject.QueryComponent<Camera>();
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.5f, 0.6f, 0.8f, 1.0f});
    camera->SetFieldOfView(60.0f);
    camera->SetNearClipPlane(0.3f);
    camera->SetFarClipPlane(1500.0f);
    GameObject& sunObject = CreateGameObject("sun", "Transform", nullptr);
    std::string error;
    sun = static_cast<Light*>(AddComponent(sunObject, Light::kClassID, nullptr, &error));
    if (sun == nullptr)
    {
        std::fprintf(stderr, "no light: %s\n", error.c_str());
        return nullptr;
    }
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf{0.8f, 0.8f, 0.7f, 1.0f});
    sun->SetIntensity(1.0f);
    sunObject.QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 0.9f));
    return camera;
}

inline void PlaceCamera(Camera& camera, const Pose& pose)
{
    Transform* transform = camera.GetGameObject()->QueryComponent<Transform>();
    transform->SetPosition(pose.position);
    transform->SetRotation(pose.rotation);
}

inline bool WriteFile(const std::string& path, const void* bytes, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// heights.bin: 513 x 513 little-endian floats, the world heights, x fastest; colours.bin:
// the terrain data's base map (512 x 512 RGBA bytes, rows of z), the splat layers blended
// as the far patches draw them.
inline bool WriteHeightsAndColours(const std::string& folder, TerrainData& data)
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
    return WriteFile(folder + "/heights.bin", heights.data(), heights.size() * sizeof(float)) &&
           WriteFile(folder + "/colours.bin", baseMap->GetImageLevelData(0, 0), baseMapBytes);
}

// flight.bin: per sample six floats, the camera's position and the point one unit ahead.
inline bool WriteFlight(const std::string& folder, const std::vector<Pose>& poses)
{
    std::vector<float> flight;
    for (const Pose& pose : poses)
    {
        const Vector3f ahead = pose.position + RotateVectorByQuat(pose.rotation, Vector3f(0.0f, 0.0f, 1.0f));
        flight.insert(flight.end(), {pose.position.x, pose.position.y, pose.position.z, ahead.x, ahead.y, ahead.z});
    }
    return WriteFile(folder + "/flight.bin", flight.data(), flight.size() * sizeof(float));
}
} // namespace terrainscene
