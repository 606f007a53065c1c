#pragma once
// Makes the null graphics device the current one, as batch mode does: its creator
// registered, then asked for through the null renderer setting.

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"

// False when the device could not be made.
inline bool StartNullGfxDevice()
{
    RegisterNullGfxDeviceCreator();
    GfxDeviceChoice choice;
    choice.rendererSetting = kGfxRendererSettingNull;
    return CreateGfxDevice(choice);
}
