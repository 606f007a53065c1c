#pragma once
// GUI elements in a Scene of the renderer tests on the null device, with a render manager
// of an 800 x 600 window: cameras with GUI layers and elements on game objects placed by
// their transforms.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Tests/Runtime/Camera/RenderLayers/GUIElementObjects.h"
#include "Tests/Runtime/Camera/RenderManagerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class GUIElementTest : public RenderManagerSceneTest
{
protected:
    void SetUp() override
    {
        RenderManagerSceneTest::SetUp();
        UseNullGfxDevice();
    }

    // An active camera with a GUI layer, rendering into the whole window.
    Camera* MakeCamera()
    {
        GameObject& gameObject = CreateGameObject("camera", "Transform", "Camera", "GUILayer", nullptr);
        m_Objects.push_back(gameObject.GetInstanceID());
        gameObject.Activate(0);
        return gameObject.QueryComponent<Camera>();
    }

    // An active element of class T at the position and world scale.
    template <class T>
    T* MakeElement(const Vector3f& position, const Vector3f& scale = Vector3f{1.0f, 1.0f, 1.0f})
    {
        return MakeGUIElement<T>(position, scale, m_Objects);
    }
};
