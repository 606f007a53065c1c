#pragma once
// GUI elements in a Scene of the renderer tests on the null device: a render manager with
// an 800 x 600 window, cameras with GUI layers, elements on game objects placed by their
// transforms, and assets destroyed with the test.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Runtime/Camera/RenderLayers/GUIElementObjects.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class GUIElementTest : public RendererSceneTest
{
protected:
    static constexpr float kWindowWidth = 800.0f;
    static constexpr float kWindowHeight = 600.0f;

    void SetUp() override
    {
        RendererSceneTest::SetUp();
        m_Manager = static_cast<RenderManager*>(
            CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        SetManagerInContext(ManagerContext::kRenderManager, m_Manager);
        m_Manager->SetWindowRect(Rectf{0.0f, 0.0f, kWindowWidth, kWindowHeight});
        RegisterNullGfxDeviceCreator();
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        ASSERT_TRUE(CreateGfxDevice(choice));
    }

    void TearDown() override
    {
        RendererSceneTest::TearDown();
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            if (Object* asset = FindLoadedObjectByInstanceID(*id))
                DestroySingleObject(asset);
        SetManagerInContext(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(m_Manager);
        DestroyGfxDevice();
    }

    template <class T>
    T* CreateAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        object->Reset();
        m_Assets.push_back(object->GetInstanceID());
        return object;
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

    RenderManager* m_Manager = nullptr;
    std::vector<std::int32_t> m_Assets;
};
