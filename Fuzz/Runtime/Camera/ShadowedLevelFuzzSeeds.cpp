// Writes the shadowed level fuzzer's seed inputs with the engine's own transfer: a camera
// looking along +z at a ground box and a caster box before it, under a soft directional
// light in two cascades ("level"); a hard spot light and a point light with four cascades
// of a short shadow distance ("local"); and projectors in each stored form looking down at
// the ground ("projectors").
// Run by hand: ShadowedLevelFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Camera/ShadowedLevelFuzzTarget.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Projector.h"
#include "Tests/Runtime/Camera/StoredProjectorForms.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kSkipGameObject = 0x2;

std::vector<std::uint8_t> Raw(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

void AppendQuality(std::vector<std::uint8_t>& level, const ShadowedLevelQuality& quality)
{
    AppendSceneFuzzRecord(level, kShadowedLevelQuality, nullptr, Raw(&quality, sizeof(quality)));
}

// The camera at the origin and the two boxes: a wide flat ground at z = 10 and a cube at z = 6.
void AppendScene(std::vector<std::uint8_t>& level)
{
    const Vector3f cameraAt{0.0f, 0.0f, 0.0f};
    AppendSceneFuzzRecord(level, kShadowedLevelCamera, &cameraAt, WriteSceneFuzzFields(*MakeSceneFuzzObject<Camera>(), kSkipGameObject));
    const Vector3f boxes[2][2] = {{{0.0f, 0.0f, 10.0f}, {10.0f, 10.0f, 0.1f}}, {{0.0f, 0.0f, 6.0f}, {1.0f, 1.0f, 1.0f}}};
    for (const auto& box : boxes)
    {
        std::vector<std::uint8_t> fields = Raw(&box[1], sizeof(Vector3f));
        const std::vector<std::uint8_t> stored = WriteSceneFuzzFields(*MakeSceneFuzzObject<TestBoxRenderer>(), kSkipGameObject);
        fields.insert(fields.end(), stored.begin(), stored.end());
        AppendSceneFuzzRecord(level, kShadowedLevelBox, &box[0], fields);
    }
}

void AppendLight(std::vector<std::uint8_t>& level, int type, int shadowType, const Vector3f& at)
{
    auto* light = MakeSceneFuzzObject<Light>();
    light->SetType(type);
    light->SetRange(20.0f);
    light->SetSpotAngle(90.0f);
    light->SetShadowType(shadowType);
    light->SetShadowStrength(0.7f);
    light->SetRenderMode(kLightRenderModeForcePixel);
    AppendSceneFuzzRecord(level, kShadowedLevelLight, &at, WriteSceneFuzzFields(*light, kSkipGameObject));
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 2;
    StartSceneFuzzEngine();

    std::vector<std::uint8_t> level;
    AppendQuality(level, {2, 2, 2, 50.0f, 4});
    AppendScene(level);
    AppendLight(level, kLightDirectional, 2, Vector3f{0.0f, 0.0f, 0.0f});

    std::vector<std::uint8_t> local;
    AppendQuality(local, {1, -1, 4, 12.0f, 4});
    AppendScene(local);
    AppendLight(local, kLightSpot, 1, Vector3f{-1.0f, 0.0f, 3.0f});
    AppendLight(local, kLightPoint, 2, Vector3f{2.0f, 0.0f, 4.0f});

    std::vector<std::uint8_t> projectors;
    AppendQuality(projectors, {0, 0, 1, 30.0f, 2});
    AppendScene(projectors);
    const Vector3f above{0.0f, 0.0f, 4.0f};
    auto* current = MakeSceneFuzzObject<Projector>();
    current->SetOrthographic(true);
    current->SetOrthographicSize(2.0f);
    AppendSceneFuzzRecord(projectors, kShadowedLevelProjector, &above, WriteSceneFuzzFields(*current, kSkipGameObject));
    StoredProjectorVersion1 version1;
    version1.enabled = true;
    AppendSceneFuzzRecord(projectors, kShadowedLevelProjectorVersion1, &above, WriteNative(version1));
    StoredProjectorOldNames oldNames;
    oldNames.enabled = true;
    AppendSceneFuzzRecord(projectors, kShadowedLevelProjectorOldNames, &above, WriteNative(oldNames));

    return SaveSceneFuzzSeed(folder + "/level", level) && SaveSceneFuzzSeed(folder + "/local", local) && SaveSceneFuzzSeed(folder + "/projectors", projectors)
               ? 0
               : 1;
}
