#pragma once
// The level's render settings for a test: made registered, reset to their defaults and set
// in the manager context, then unset and destroyed when the test is done with them.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderSettings.h"

inline RenderSettings* MakeTestRenderSettings()
{
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    settings->Reset();
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    return settings;
}

inline void DestroyTestRenderSettings(RenderSettings* settings)
{
    SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(settings);
}
