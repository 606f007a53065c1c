#pragma once
// A Scene of the renderer tests with the level's render manager, its window 800 x 600;
// for tests that render, the null graphics device; and assets the test makes, destroyed
// after the scene's objects and before the manager and the device.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/Runtime/Camera/TestRenderManager.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class RenderManagerSceneTest : public RendererSceneTest
{
protected:
    static constexpr float kWindowWidth = 800.0f;
    static constexpr float kWindowHeight = 600.0f;

    void SetUp() override
    {
        RendererSceneTest::SetUp();
        m_Manager = MakeTestRenderManager(kWindowWidth, kWindowHeight);
    }

    void TearDown() override
    {
        RendererSceneTest::TearDown();
        for (auto id = m_Assets.rbegin(); id != m_Assets.rend(); ++id)
            if (Object* asset = FindLoadedObjectByInstanceID(*id))
                DestroySingleObject(asset);
        DestroyTestRenderManager(m_Manager);
        if (m_MadeDevice)
            DestroyGfxDevice();
    }

    // Makes the null device the graphics device until the test ends.
    void UseNullGfxDevice()
    {
        RegisterNullGfxDeviceCreator();
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        m_MadeDevice = CreateGfxDevice(choice);
        ASSERT_TRUE(m_MadeDevice);
    }

    // A reset asset of class T, destroyed with the test.
    template <class T>
    T* CreateAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        object->Reset();
        m_Assets.push_back(object->GetInstanceID());
        return object;
    }

    RenderManager* m_Manager = nullptr;
    std::vector<std::int32_t> m_Assets;

private:
    bool m_MadeDevice = false;
};
