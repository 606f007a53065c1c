#pragma once
// The managers a rendering fuzz run starts with, each made registered and set in the
// manager context: the scene registry, the render manager over a window of the given size
// and the render settings at their defaults. DestroySceneFuzzManagers ends them.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Math/Rect.h"

struct RenderFuzzManagers
{
    RenderManager* renderManager;
    RenderSettings* renderSettings;
};

inline RenderFuzzManagers MakeRenderFuzzManagers(float windowWidth, float windowHeight)
{
    auto* scene = static_cast<Scene*>(CreateObjectOfClass(Scene::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kScene, scene);
    auto* manager = static_cast<RenderManager*>(
        CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf{0.0f, 0.0f, windowWidth, windowHeight});
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    settings->Reset();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    return {manager, settings};
}
