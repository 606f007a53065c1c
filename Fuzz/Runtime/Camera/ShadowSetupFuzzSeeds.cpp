// Writes the shadow set-up fuzzer's seed inputs: a directional light over a ground box in
// front of a perspective camera with two cascades, a spot light in an orthographic view,
// and a point light around the camera.
// Run by hand: ShadowSetupFuzzSeeds <corpus folder>.

#include "Fuzz/Runtime/Camera/ShadowSetupFuzzTarget.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <cstdio>
#include <string>

namespace
{
ShadowSetupFuzzInput Base()
{
    ShadowSetupFuzzInput in{};
    in.cameraPosition[1] = 2.0f;
    in.cameraRotation[3] = 1.0f;
    in.fieldOfView = 60.0f;
    in.aspect = 4.0f / 3.0f;
    in.nearPlane = 0.3f;
    in.farPlane = 200.0f;
    in.orthographicSize = 10.0f;
    in.pixelWidth = 800;
    in.pixelHeight = 600;
    in.shadowDistance = 50.0f;
    in.cascades = 2;
    in.qualityResolution = 2;
    in.lightRotation[0] = 0.5f;
    in.lightRotation[3] = 0.866f;
    in.range = 10.0f;
    in.spotAngle = 40.0f;
    in.lightResolution = -1;
    in.projection = 1;
    in.casterMin[0] = -1.0f;
    in.casterMin[2] = 4.0f;
    in.casterMax[0] = 1.0f;
    in.casterMax[1] = 2.0f;
    in.casterMax[2] = 6.0f;
    in.receiverMin[0] = -20.0f;
    in.receiverMin[1] = -0.5f;
    in.receiverMax[0] = 20.0f;
    in.receiverMax[2] = 40.0f;
    in.videoMemoryMB = 256.0f;
    in.maxRenderTextureSize = 4096;
    in.maxCubeMapSize = 2048;
    return in;
}

bool Write(const std::string& path, const ShadowSetupFuzzInput& in)
{
    return SaveSceneFuzzSeed(path, &in, sizeof(in));
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (!SceneFuzzSeedFolder(argc, argv, folder))
        return 2;
    ShadowSetupFuzzInput directional = Base();
    directional.lightType = 1;
    ShadowSetupFuzzInput spot = Base();
    spot.lightType = 0;
    spot.orthographic = 1;
    spot.lightPosition[1] = 5.0f;
    ShadowSetupFuzzInput point = Base();
    point.lightType = 2;
    point.cascades = 4;
    const bool ok = Write(folder + "/directional", directional) && Write(folder + "/spot", spot) &&
                    Write(folder + "/point", point);
    return ok ? 0 : 1;
}
