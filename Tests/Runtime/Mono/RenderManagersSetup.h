#pragma once
// The null graphics device and the render, quality and render-settings managers that the
// camera, light and material calls reach: installed by a test's set-up, removed by its
// tear-down (which destroys the device itself after whatever else still needs it).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

constexpr int kRenderManagerSlots[] = {ManagerContext::kRenderManager, ManagerContext::kQualitySettings,
                                       ManagerContext::kRenderSettings};
constexpr int kRenderManagerClasses[] = {RenderManager::kClassID, QualitySettings::kClassID, RenderSettings::kClassID};

inline void InstallNullDeviceAndRenderManagers()
{
    {
        CapturedOutput quiet;
        ASSERT_TRUE(StartNullGfxDevice());
    }
    for (std::size_t i = 0; i < std::size(kRenderManagerSlots); ++i)
    {
        Object* manager = CreateObjectOfClass(kRenderManagerClasses[i], 0, nullptr, ObjectCreationMode::Registered);
        manager->Reset();
        SetManagerInContext(kRenderManagerSlots[i], manager);
    }
}

inline void RemoveRenderManagers()
{
    for (int slot : kRenderManagerSlots)
    {
        DestroySingleObject(GetManagerFromContext(slot));
        SetManagerInContext(slot, nullptr);
    }
}
