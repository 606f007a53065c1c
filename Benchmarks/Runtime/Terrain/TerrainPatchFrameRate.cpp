// The terrain patch renderer drawing in a window, the figure of
// Tools/bench/terrain-patches-vs-godot.sh: the terrain of TerrainFlightScene.h (513 x 513
// heights, four splat layers), lit by ambient light and a sun, drawn by the built-in
// vertex-lit splat shaders on the OpenGL device in an 800 x 600 window (vsync off), the
// camera on the patch benchmarks' loop one step a frame. The camera's terrain-culling hook runs the three patch steps, as the script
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

#include "Benchmarks/Runtime/Terrain/TerrainFlightScene.h"
#include "PlatformDependent/Win/SdlMessageSource.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace terrainscene;

TerrainRenderer* gRenderer = nullptr;

// What the script side does for each camera: the three patch steps, vertex-lit.
void CullTerrain(Camera& camera, std::uint32_t)
{
    gRenderer->RenderStep1(camera, 0, 0, kPixelError, kBaseMapDistance);
    gRenderer->RenderStep2();
    gRenderer->RenderStep3(camera, 0, 100.0f, false);
}

// The files Godot's scene reads (see the head of this file).
bool WriteGodotData(const std::string& folder, TerrainData& data, int frames)
{
    std::vector<Pose> poses;
    for (int frame = 0; frame < frames; ++frame)
        poses.push_back(FlightPose(data.GetHeightmap(), frame));
    return WriteHeightsAndColours(folder, data) && WriteFlight(folder, poses);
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
    if (!CreateDevice(godotFolder.empty(), "terrain patches"))
    {
        std::fprintf(stderr, "no graphics device\n");
        return 1;
    }
    RenderManager* manager = MakeManagers();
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
    if (!LoadSplatShaders())
        return 1;
    Light* sun = nullptr;
    Camera* camera = MakeCameraAndSun(sun);
    if (camera == nullptr)
        return 1;

    auto renderer = std::make_unique<TerrainRenderer>(data->GetInstanceID(), Vector3f::zero);
    gRenderer = renderer.get();
    SetTerrainCullHook(&CullTerrain);

    GfxDevice& gfx = GetGfxDevice();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame)
    {
        PlaceCamera(*camera, FlightPose(data->GetHeightmap(), frame));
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
