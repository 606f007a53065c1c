#pragma once
// The level's render manager for a test: made registered and set in the manager context
// (with its window the given size, where one is given), then unset and destroyed when the
// test is done with it.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Math/Rect.h"

inline RenderManager* MakeTestRenderManager()
{
    auto* manager = static_cast<RenderManager*>(
        CreateObjectOfClass(RenderManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    SetManagerInContext(ManagerContext::kRenderManager, manager);
    return manager;
}

inline RenderManager* MakeTestRenderManager(float windowWidth, float windowHeight)
{
    RenderManager* manager = MakeTestRenderManager();
    manager->SetWindowRect(Rectf{0.0f, 0.0f, windowWidth, windowHeight});
    return manager;
}

inline void DestroyTestRenderManager(RenderManager* manager)
{
    SetManagerInContext(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(manager);
}
