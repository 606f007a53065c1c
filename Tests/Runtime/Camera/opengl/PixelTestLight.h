#pragma once
// The light the pixel tests shine on their scenes: on a game object of its own, named
// "light", at intensity 1.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <cstdint>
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
