// Writes the camera scene fuzzer's seed inputs with the engine's own transfer: fogged
// render settings, a full-screen camera and a corner camera clearing depth only, a
// directional, a point and a spot light, boxes in front of and behind the cameras, and
// mesh renderers under a stretched and a mirrored parent.
// Run by hand: CameraSceneFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Camera/CameraSceneFuzzTarget.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
} // namespace

// Builds two byte streams, level and odd, and saves each as a seed under the folder taken from the
// command line. Objects are made one at a time, changed through their setters, turned into stored
// fields by WriteSceneFuzzFields and appended as a record of their kind, with a position for
// everything but the settings. The engine has to be started before the first object is made. The
// exit code is 2 when no folder is obtained, 1 when a seed can't be saved and 0 otherwise.
int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 2;
    StartSceneFuzzEngine();
    // The fuzzer reads component fields with this same flag; if the two sides differed, every
    // field after the omitted reference would be read from the wrong offset. The settings have no
    // game object and are written with 0.
    constexpr int kSkipGameObject = 0x2;

    std::vector<std::uint8_t> level;
    auto* settings = MakeSceneFuzzObject<RenderSettings>();
    settings->SetFog(true);
    settings->SetFogDensity(0.05f);
    settings->SetAmbientLight(ColorRGBAf{0.3f, 0.3f, 0.4f, 1.0f});
    AppendSceneFuzzRecord(level, kCameraFuzzRenderSettings, nullptr, WriteSceneFuzzFields(*settings, 0));

    auto* main = MakeSceneFuzzObject<Camera>();
    const Vector3f mainAt{0.0f, 1.0f, -10.0f};
    AppendSceneFuzzRecord(level, kCameraFuzzCamera, &mainAt, WriteSceneFuzzFields(*main, kSkipGameObject));
    auto* corner = MakeSceneFuzzObject<Camera>();
    corner->SetDepth(1.0f);
    corner->SetClearFlags(kClearDepthOnly);
    // Offset 0.7 plus size 0.3 ends at 1.0 on both axes, so the corner view touches the window's
    // edges without passing them.
    corner->SetNormalizedViewportRect(Rectf{0.7f, 0.7f, 0.3f, 0.3f});
    const Vector3f cornerAt{5.0f, 2.0f, -5.0f};
    AppendSceneFuzzRecord(level, kCameraFuzzCamera, &cornerAt, WriteSceneFuzzFields(*corner, kSkipGameObject));

    // Positions and types are paired by index: the point light, entry 1, stands at (2, 1, 1).
    const Vector3f lightAt[3] = {{0.0f, 5.0f, 0.0f}, {2.0f, 1.0f, 1.0f}, {-2.0f, 3.0f, -2.0f}};
    const int lightTypes[3] = {kLightDirectional, kLightPoint, kLightSpot};
    for (int i = 0; i < 3; ++i)
    {
        auto* light = MakeSceneFuzzObject<Light>();
        light->SetType(lightTypes[i]);
        light->SetRange(6.0f);
        light->SetColor(ColorRGBAf{1.0f, 0.8f, 0.6f, 1.0f});
        AppendSceneFuzzRecord(level, kCameraFuzzLight, &lightAt[i], WriteSceneFuzzFields(*light, kSkipGameObject));
    }
    const Vector3f boxAt[3] = {{0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -30.0f}};
    for (const Vector3f& at : boxAt)
    {
        auto* box = MakeSceneFuzzObject<TestBoxRenderer>();
        AppendSceneFuzzRecord(level, kCameraFuzzBoxRenderer, &at, WriteSceneFuzzFields(*box, kSkipGameObject));
    }

    const Vector3f parentScales[2] = {{2.0f, 1.0f, 1.0f}, {-1.0f, 0.5f, 3.0f}};
    for (const Vector3f& scale : parentScales)
    {
        auto* renderer = MakeSceneFuzzObject<MeshRenderer>();
        // The scale's three floats go ahead of the stored fields because the fuzzer takes a
        // position and then a scale off the record before it reads the renderer.
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&scale);
        std::vector<std::uint8_t> fields(raw, raw + sizeof(Vector3f));
        const std::vector<std::uint8_t> stored = WriteSceneFuzzFields(*renderer, kSkipGameObject);
        fields.insert(fields.end(), stored.begin(), stored.end());
        AppendSceneFuzzRecord(level, kCameraFuzzScaledMeshRenderer, &boxAt[1], fields);
    }

    // A light of no range and a camera whose near plane lies beyond its far plane.
    std::vector<std::uint8_t> odd;
    auto* dark = MakeSceneFuzzObject<Light>();
    dark->SetRange(0.0f);
    const Vector3f darkAt{0.0f, 0.0f, 1.0f};
    AppendSceneFuzzRecord(odd, kCameraFuzzLight, &darkAt, WriteSceneFuzzFields(*dark, kSkipGameObject));
    auto* inverted = MakeSceneFuzzObject<Camera>();
    inverted->SetNearClipPlane(50.0f);
    inverted->SetFarClipPlane(10.0f);
    AppendSceneFuzzRecord(odd, kCameraFuzzCamera, &mainAt, WriteSceneFuzzFields(*inverted, kSkipGameObject));
    auto* box = MakeSceneFuzzObject<TestBoxRenderer>();
    AppendSceneFuzzRecord(odd, kCameraFuzzBoxRenderer, &darkAt, WriteSceneFuzzFields(*box, kSkipGameObject));

    // The && stops at the first failure, so odd isn't written when level could not be saved.
    return SaveSceneFuzzSeed(folder + "/level", level) && SaveSceneFuzzSeed(folder + "/odd", odd) ? 0 : 1;
}
