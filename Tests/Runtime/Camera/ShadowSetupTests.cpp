/*
 * Checks the decisions made before a shadow map is drawn: whether the device and quality level
 * permit shadows, where the cascades split, how large the map should be and whether video memory
 * can hold it. The helpers build a camera view, device capabilities, culling data and lights with
 * round numbers, so that expected sizes can be worked out by hand. SetupShadowCullData turns a
 * view and a quality level into the data that the screen extent and map size functions read. The
 * memory budget is tested on its own with plain widths and heights.
 */
#include "Runtime/Camera/CameraRenderView.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowLightInfo.h"
#include "Runtime/Camera/ShadowMapSize.h"
#include "Runtime/Camera/ShadowSupport.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/QualitySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kFieldOfView = 60.0f;

// A camera at the origin looking along world +z.
CameraRenderView MakeView(int width, int height, float nearPlane = 0.3f, float farPlane = 1000.0f)
{
    CameraRenderView view;
    // View space looks along -z, so world z is negated: a point at z = 10 becomes -10, in front of
    // the camera.
    view.worldToCamera.SetScale(Vector3f{1.0f, 1.0f, -1.0f});
    view.projection.SetPerspective(kFieldOfView, static_cast<float>(width) / static_cast<float>(height), nearPlane,
                                   farPlane);
    view.nearClip = nearPlane;
    view.farClip = farPlane;
    view.viewport[2] = width;
    view.viewport[3] = height;
    return view;
}

GraphicsCaps MakeCaps(float videoMemoryMB)
{
    GraphicsCaps caps;
    caps.videoMemoryMB = videoMemoryMB;
    // As large as the largest size in the size table, so these limits do not cut any result there.
    caps.maxRenderTextureSize = 4096;
    caps.maxCubeMapSize = 4096;
    return caps;
}

ShadowCullData MakeCullData(int width, int height, int resolution)
{
    QualitySetting level;
    level.shadowResolution = resolution;
    ShadowCullData data;
    SetupShadowCullData(data, MakeView(width, height), level);
    return data;
}

// The light is not rotated, so it shines along world +z. The default angle of 90 degrees gives a
// cotangent of 1: the cone is as wide to each side as it is long.
ShadowLightInfo MakeLight(int type, const Vector3f& position, float range, float spotAngle = 90.0f)
{
    ShadowLightInfo light;
    light.type = type;
    light.range = range;
    light.cotanHalfSpotAngle = 1.0f / std::tan(spotAngle * 0.5f * 3.14159265f / 180.0f);
    light.position = position;
    light.localToWorld.SetTranslate(position);
    light.worldToLocal.SetTranslate(-position);
    return light;
}

// 1 / tan(30 degrees) is about 1.732, the projection's scale in y. The scale in x is this divided
// by the aspect ratio.
float CameraCotangent()
{
    return 1.0f / std::tan(kFieldOfView * 0.5f * 3.14159265f / 180.0f);
}
} // namespace

TEST(ShadowSupportTest, EachLightTypeNeedsItsRenderTextureKind)
{
    struct Case
    {
        const char* name;
        bool renderToTexture, fragmentPrograms, depthTextures, rectTextures, cubeRendering;
        bool any, spot, directional, point;
    };
    // Read down the rows: any needs render textures and fragment programs, spot lights also need
    // depth textures, directional lights need depth and rectangle textures, and point lights need
    // cube rendering but no depth textures.
    const Case cases[] = {
        {"everything", true, true, true, true, true, true, true, true, true},
        {"pixel-buffer path: no cube rendering", true, true, true, true, false, true, true, true, false},
        {"no rectangle render textures", true, true, true, false, true, true, true, false, true},
        {"no depth textures", true, true, false, true, true, true, false, false, true},
        {"no fragment programs", true, false, true, true, true, false, false, false, false},
        {"no render textures (the null device)", false, true, true, true, true, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.hasRenderToTexture = c.renderToTexture;
        caps.hasFragmentPrograms = c.fragmentPrograms;
        caps.supportsRenderTextureFormat[kRTFormatDepth] = c.depthTextures;
        caps.hasRenderToRectTexture = c.rectTextures;
        // Stays on in every row, so for point lights it is the ability to render into a cube map
        // that decides.
        caps.hasCubeMap = true;
        caps.hasRenderToCubemap = c.cubeRendering;
        const ShadowSupport support = ComputeShadowSupport(caps);
        EXPECT_EQ(support.any, c.any) << c.name;
        EXPECT_EQ(support.SupportsLightType(kLightSpot), c.spot) << c.name;
        EXPECT_EQ(support.SupportsLightType(kLightDirectional), c.directional) << c.name;
        EXPECT_EQ(support.SupportsLightType(kLightPoint), c.point) << c.name;
        // Values that name none of the three light types must be refused even if the device
        // supports everything.
        EXPECT_FALSE(support.SupportsLightType(3)) << c.name;
        EXPECT_FALSE(support.SupportsLightType(-1)) << c.name;
    }

    ShadowSupport supported;
    supported.any = true;
    QualitySetting level;
    // 0 turns shadows off, 1 allows hard ones, and 2 and above also allow soft ones.
    for (int shadows : {0, 1, 2, 3})
    {
        level.shadows = shadows;
        EXPECT_EQ(AreShadowsOn(supported, level), shadows != 0) << shadows;
        EXPECT_EQ(AreSoftShadowsAllowed(level), shadows >= 2) << shadows;
        // A default-constructed ShadowSupport means no support, whatever the quality level asks
        // for.
        EXPECT_FALSE(AreShadowsOn(ShadowSupport{}, level)) << shadows;
    }
}

TEST(ShadowCullDataTest, CascadeSplitsFollowTheFixedFractionsAndGrowPastTheLastBoundary)
{
    struct Case
    {
        int count;
        // What the count acts as.
        int usable;
        float fractions[5];
    };
    const float t = 1.1f;
    // Each slice is twice as deep as the one before: with 4 cascades they take 1, 2, 4 and 8
    // fifteenths of the distance. Slots past the last boundary are filled too, as the arrays have
    // five entries for any count.
    const Case cases[] = {
        {1, 1, {0.0f, 1.0f, t, t * t, t * t * t}},
        {2, 2, {0.0f, 1.0f / 3.0f, 1.0f, t, t * t}},
        {4, 4, {0.0f, 1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f, 1.0f}},
        // Values scripts may set: the largest usable count not above them.
        {3, 2, {0.0f, 1.0f / 3.0f, 1.0f, t, t * t}},
        {7, 4, {0.0f, 1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f, 1.0f}},
        {0, 1, {0.0f, 1.0f, t, t * t, t * t * t}},
        {-5, 1, {0.0f, 1.0f, t, t * t, t * t * t}},
    };
    // With the distance below this leaves a span of 60, so 4 cascades split at 0.5, 4.5, 12.5,
    // 28.5 and 60.5.
    const float nearPlane = 0.5f;
    const float distance = 60.5f;
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetUsableCascadeCount(c.count), c.usable) << c.count;
        float distances[5];
        float fractions[5];
        // Gets the raw count, not the usable one, so the function itself must cope with 3, 7, 0
        // and -5.
        FillCascadeSplits(nearPlane, distance, c.count, distances, fractions);
        EXPECT_FLOAT_EQ(distances[0], nearPlane) << c.count;
        EXPECT_FLOAT_EQ(distances[c.usable], distance) << c.count;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(fractions[i], c.fractions[i], 1e-5f) << c.count << " slot " << i;
            // Past the last boundary the distance grows from the previous distance, not from the
            // fraction: with 2 cascades slot 3 is 60.5 * 1.1 = 66.55, whereas the fraction 1.1
            // would give 66.5.
            const float expected = i <= c.usable ? nearPlane + (distance - nearPlane) * c.fractions[i]
                                                 : distances[i - 1] * 1.1f;
            EXPECT_NEAR(distances[i], expected, 1e-3f) << c.count << " slot " << i;
        }
    }
}

TEST(ShadowCullDataTest, TakesTheCameraAndTheQualityLevel)
{
    CameraRenderView view = MakeView(320, 200, 0.5f, 200.0f);
    view.position = Vector3f{1.0f, 2.0f, 3.0f};
    view.cullingMask = 0x0F;
    view.layerCullOffsets[4] = -150.0f;
    QualitySetting level;
    level.shadowDistance = 40.0f;
    // Not a usable count, so cascadeCount is expected to be 2 below.
    level.shadowCascades = 3;
    level.shadowResolution = 1;
    ShadowCullData data;
    SetupShadowCullData(data, view, level);

    EXPECT_EQ(data.pixelWidth, 320);
    EXPECT_EQ(data.pixelHeight, 200);
    EXPECT_EQ(data.cullingMask, 0x0Fu);
    EXPECT_EQ(data.layerCullOffsets[4], -150.0f);
    EXPECT_EQ(data.cascadeCount, 2);
    EXPECT_EQ(data.resolutionShift, 1);
    EXPECT_EQ(data.nearPlane, 0.5f);
    EXPECT_EQ(data.farPlane, 200.0f);
    EXPECT_EQ(data.shadowDistance, 40.0f);
    EXPECT_EQ(data.cameraPosition, view.position);
    // The far plane faces the camera at z = 200: its distance term is the far distance.
    EXPECT_NEAR(data.farPlaneDistance, 200.0f, 1e-2f);
    // Clip-to-world takes the far top-right clip corner back onto the far plane.
    Vector3f corner;
    // In clip space z = 1 is the far plane. The wider tolerance on the result allows for the
    // rounding of an inverted perspective matrix.
    ASSERT_TRUE(data.clipToWorld.PerspectiveMultiplyPoint3(Vector3f{1.0f, 1.0f, 1.0f}, corner));
    EXPECT_NEAR(corner.z, 200.0f, 0.05f);
}

TEST(ShadowCullDataTest, LightResolutionsOutsideTheirRangeTakeTheQualityLevels)
{
    struct Case
    {
        int light, quality, expected;
    };
    // A light's own value counts from 0 to 2; otherwise the quality level's is used, itself held
    // to 0 to 2. So light 3 with quality 1 gives 1, and light -1 with quality 9 gives 2.
    const Case cases[] = {
        {-1, 1, 1}, {0, 2, 0}, {2, 0, 2}, {3, 1, 1}, {-7, 0, 0}, {1000, 2, 2}, {-1, 9, 2}, {-1, -4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetShadowResolution(c.light, c.quality), c.expected) << c.light << " " << c.quality;
}

TEST(ShadowMapSizeTest, LightScreenExtentIsTheProjectedVolumeCutAtTheNearPlane)
{
    const ShadowCullData data = MakeCullData(800, 600, 2);
    const float cot = CameraCotangent();
    const float aspect = 800.0f / 600.0f;
    struct Case
    {
        const char* name;
        ShadowLightInfo light;
        float width, height;
    };
    // Half size over distance times the cotangent gives the half extent in clip space, and the
    // same factor times the full pixel size gives the extent on screen. For the point ahead that
    // is 1.732 / 9 * 600 = 115.5 pixels high, and also 115.5 wide, as the aspect ratio cancels
    // out.
    const Case cases[] = {
        // The nearest face of the cube (z = 9) bounds the projection.
        {"point ahead", MakeLight(kLightPoint, Vector3f{0.0f, 0.0f, 10.0f}, 1.0f), cot / aspect / 9.0f * 800.0f,
         cot / 9.0f * 600.0f},
        // The cube around the camera covers the whole screen.
        {"point around the camera", MakeLight(kLightPoint, Vector3f{0.0f, 0.0f, 0.0f}, 5.0f), 800.0f, 600.0f},
        // A 90-degree cone shining away: its far quad (half size 10 at z = 20) bounds it.
        {"spot shining away", MakeLight(kLightSpot, Vector3f{0.0f, 0.0f, 10.0f}, 10.0f),
         cot / aspect * 0.5f * 800.0f, cot * 0.5f * 600.0f},
        {"point behind the camera", MakeLight(kLightPoint, Vector3f{0.0f, 0.0f, -10.0f}, 1.0f), 0.0f, 0.0f},
        {"directional", MakeLight(kLightDirectional, Vector3f{}, 1.0f), 800.0f, 600.0f},
    };
    // One scratch for every case: spot pyramids and point cubes refill the same body.
    LightExtentScratch scratch;
    for (const Case& c : cases)
    {
        // Set to a value no case expects, so a function that leaves the outputs untouched fails,
        // above all where 0 is expected.
        float width = -1.0f;
        float height = -1.0f;
        GetLightScreenExtent(c.light, data, scratch, width, height);
        EXPECT_NEAR(width, c.width, 0.05f) << c.name;
        EXPECT_NEAR(height, c.height, 0.05f) << c.name;
    }
}

TEST(ShadowMapSizeTest, SizeFollowsScreenCardAndResolution)
{
    struct Case
    {
        const char* name;
        int type;
        int width, height;
        float videoMemoryMB;
        // 2 high, 1 medium, 0 low.
        int resolution;
        int expected;
    };
    // Each resolution step below high halves the size, down to a minimum for the light type: 2048
    // becomes 512 at low. An 8-pixel view gives 15.2, rounded up to 16; two halvings make 4,
    // raised to 32.
    const Case cases[] = {
        // 1.9 × 800 = 1520, next power of two 2048.
        {"directional 800x600 high, 256 MB", kLightDirectional, 800, 600, 256.0f, 2, 2048},
        {"directional 800x600 low, 256 MB", kLightDirectional, 800, 600, 256.0f, 0, 512},
        // 1.9 × 1280 = 2432: 4096, capped at 2048 below 480 MB.
        {"directional 1280x1024 high, 512 MB", kLightDirectional, 1280, 1024, 512.0f, 2, 4096},
        {"directional 1280x1024 high, 256 MB", kLightDirectional, 1280, 1024, 256.0f, 2, 2048},
        {"directional minimum", kLightDirectional, 8, 8, 256.0f, 0, 32},
        // The spot cone shining away spans 519.6 pixels.
        {"spot high, 256 MB", kLightSpot, 800, 600, 256.0f, 2, 1024},
        {"spot medium, 256 MB", kLightSpot, 800, 600, 256.0f, 1, 512},
        // The point cube ahead spans 115.5 pixels; half of it is 57.7.
        {"point high", kLightPoint, 800, 600, 256.0f, 2, 64},
        {"point low: minimum", kLightPoint, 800, 600, 256.0f, 0, 16},
        {"other types", 3, 800, 600, 256.0f, 0, 128},
    };
    LightExtentScratch scratch;
    for (const Case& c : cases)
    {
        const ShadowCullData data = MakeCullData(c.width, c.height, c.resolution);
        // The spot light needs the longer range of 10 so that its far quad at z = 20 spans the
        // 519.6 pixels named in the table. The other types use range 1.
        const ShadowLightInfo light = c.type == kLightSpot ? MakeLight(kLightSpot, Vector3f{0.0f, 0.0f, 10.0f}, 10.0f)
                                                           : MakeLight(c.type, Vector3f{0.0f, 0.0f, 10.0f}, 1.0f);
        EXPECT_EQ(GetShadowMapSize(light, data, MakeCaps(c.videoMemoryMB), scratch), c.expected) << c.name;
    }

    // The device's largest render texture and cube map cap the sizes.
    GraphicsCaps small = MakeCaps(1024.0f);
    small.maxRenderTextureSize = 1024;
    small.maxCubeMapSize = 32;
    const ShadowCullData data = MakeCullData(800, 600, 2);
    EXPECT_EQ(GetShadowMapSize(MakeLight(kLightDirectional, Vector3f{}, 1.0f), data, small, scratch), 1024);
    EXPECT_EQ(GetShadowMapSize(MakeLight(kLightPoint, Vector3f{0.0f, 0.0f, 10.0f}, 1.0f), data, small, scratch), 32);
}

TEST(ShadowMapSizeTest, MemoryBudgetHalvesTheMapOrRefusesShadows)
{
    // The OpenGL device's depth render textures take 6 bytes a texel.
    auto depthKB = [](int width, int height) { return static_cast<long long>(width) * height * 6 / 1024; };

    // 64 MB (our OpenGL device's figure when the system gives none): 30 % is 19660.8 KB,
    // a 2048 map needs 24576 KB and a 1024 one 6144 KB.
    int width = 2048;
    int height = 2048;
    // Both sides are passed by reference and changed in place, which is why they are set again
    // before each later call.
    EXPECT_TRUE(FitShadowMapToBudget(width, height, GetFreeVideoMemoryKB(64.0f, 0, 0), depthKB));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 1024);

    // Two directional cascades: the map is twice as wide as high, halved together.
    width = 2048;
    // Needs 2048 * 1024 * 6 / 1024 = 12288 KB, below the 19660.8 KB allowed, so neither side is
    // halved.
    height = 1024;
    EXPECT_TRUE(FitShadowMapToBudget(width, height, GetFreeVideoMemoryKB(64.0f, 0, 0), depthKB));
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(height, 1024);

    // Live render textures and screen surfaces take their share first.
    width = 2048;
    height = 1024;
    // 16 MB and 8 MB in use leave 40960 KB, and 30 % of that is 12288 KB, just what the full map
    // needs. The expected result is still one halving, so a map that takes up the whole budget
    // does not count as fitting.
    EXPECT_TRUE(FitShadowMapToBudget(width, height, GetFreeVideoMemoryKB(64.0f, 16ll << 20, 8ll << 20), depthKB));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 512);

    // A budget forcing a side under 5 texels gives no shadows, and so does a map that
    // starts that small.
    width = 2048;
    height = 2048;
    // With a budget of 0 no size fits, so the halving has to end at the smallest side allowed
    // instead of running on.
    EXPECT_FALSE(FitShadowMapToBudget(width, height, 0, depthKB));
    width = 4;
    height = 64;
    // The budget here is huge, so it is the side of 4 that causes the refusal, not the memory.
    EXPECT_FALSE(FitShadowMapToBudget(width, height, 1ll << 30, depthKB));

    // The size is in megabytes but the used amounts are in bytes: 1 MB is 1024 KB, less 3072
    // bytes, or 3 KB. The 30 % share is not taken here but in FitShadowMapToBudget.
    EXPECT_EQ(GetFreeVideoMemoryKB(1.0f, 2048, 1024), 1024 - 3);
    // An unusable memory figure counts as nothing free, which by the zero-budget case above means
    // no shadows.
    EXPECT_EQ(GetFreeVideoMemoryKB(std::numeric_limits<float>::quiet_NaN(), 0, 0), 0);
}
