#pragma once
// The light the pixel tests shine on their scenes: on a game object of its own, named
// "light", at intensity 1.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Camera/opengl/PixelColourChecks.h"
#include "Tests/Runtime/Camera/opengl/RenderedFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Adds the game object's ID to `objects`, which the test destroys at its end. Null, with
// the reason reported as a test failure, when the light cannot be added.
inline Light* AddTestLight(std::vector<std::int32_t>& objects, int type, int renderMode)
{
    GameObject& lightObject = CreateGameObject("light", "Transform", nullptr);
    objects.push_back(lightObject.GetInstanceID());
    std::string error;
    auto* light = static_cast<Light*>(AddComponent(lightObject, Light::kClassID, nullptr, &error));
    EXPECT_NE(light, nullptr) << error;
    if (light == nullptr)
        return nullptr;
    light->SetType(type);
    light->SetRenderMode(renderMode);
    light->SetIntensity(1.0f);
    return light;
}

// A directional light and the scene's ambient over a white surface facing -z; the light
// turned about y by `degrees` away from the surface's normal.
struct DirectionalLightCase
{
    ColorRGBAf ambient, light;
    float degrees;
};

// Renders each case and expects each channel at the points to be
// min(1, 0.5 * ambient + max(0, cos(degrees)) * light) (the device is given half the
// ambient).
inline void ExpectDirectionalLightCases(const std::vector<DirectionalLightCase>& cases, RenderSettings& settings,
                                        Light& light, const std::function<void()>& renderFrame,
                                        const std::vector<std::array<int, 2>>& points)
{
    GameObject& lightObject = *light.GetGameObject();
    for (const DirectionalLightCase& c : cases)
    {
        settings.SetAmbientLight(c.ambient);
        light.SetColor(c.light);
        const float radians = c.degrees * 3.14159265f / 180.0f;
        lightObject.QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion({0, 1, 0}, radians));
        renderFrame();
        const TargetImage frame;
        // The light shines along its forward axis (+z turned about y); the surface faces -z.
        const float lambert = std::max(0.0f, std::cos(radians));
        const auto channel = [&](float a, float l) { return std::min(1.0f, 0.5f * a + lambert * l); };
        const RGB expected = ToBytes(channel(c.ambient.r, c.light.r), channel(c.ambient.g, c.light.g),
                                     channel(c.ambient.b, c.light.b));
        for (const auto& [x, y] : points)
            EXPECT_TRUE(Near(frame.Pixel(x, y), expected)) << "light turned " << c.degrees;
    }
}
