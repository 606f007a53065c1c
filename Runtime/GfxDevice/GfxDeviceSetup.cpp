/*
 * Turns the start-up choice into the one global device. Factories are registered in a table by
 * kind; CreateGfxDevice destroys the present device, tries the factories the choice allows and
 * stores the result in gGfxDevice, which DestroyGfxDevice clears. Registration has to come before
 * creation, since a kind without a factory is treated like one whose factory failed.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdarg>

GfxDevice* gGfxDevice = nullptr;

namespace
{
GfxDeviceCreator gGfxDeviceCreators[kGfxDeviceKindCount] = {};

GfxDevice* CreateDeviceOfKind(GfxDeviceKind kind)
{
    GfxDeviceCreator creator = gGfxDeviceCreators[kind];
    return creator != nullptr ? creator() : nullptr;
}

void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintToConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleV(format, arguments);
    va_end(arguments);
    // Start-up errors arrive without their line break, so it is added here.
    PrintConsole("\n");
}
} // namespace

void RegisterGfxDeviceCreator(GfxDeviceKind kind, GfxDeviceCreator creator)
{
    if (kind < 0 || kind >= kGfxDeviceKindCount)
        return;
    gGfxDeviceCreators[kind] = creator;
}

bool CreateGfxDevice(const GfxDeviceChoice& choice, StartupErrorPrintFunction printStartupError)
{
    DestroyGfxDevice();
    if (printStartupError == nullptr)
        printStartupError = PrintToConsole;

    // Unless the reference device is asked for, a forced renderer that cannot be made has no
    // fall-back: the Direct3D 9 branch is skipped and the result is false.
    const bool forced =
        choice.rendererSetting == kGfxRendererSettingNull || choice.rendererSetting == kGfxRendererSettingOpenGL;
    GfxDevice* device = nullptr;
    if (choice.rendererSetting == kGfxRendererSettingNull)
    {
        PrintConsole("Forcing null graphics device\n");
        device = CreateDeviceOfKind(kGfxDeviceKindNull);
    }
    else if (choice.rendererSetting == kGfxRendererSettingOpenGL)
    {
        PrintConsole("Forcing OpenGL\n");
        device = CreateDeviceOfKind(kGfxDeviceKindOpenGL);
    }

    if (choice.forceD3D9Reference)
    {
        // The reference device takes the place of a forced one; the forced one goes first
        // so that two devices never hold the graphics API at once.
        delete device;
        device = CreateDeviceOfKind(kGfxDeviceKindD3D9Reference);
        if (device == nullptr)
        {
            printStartupError("%s",
                              "Failed to initialize Direct3D 9 REF device.\r\nMake sure you have DX9 SDK installed.");
            // gGfxDevice is already null here, cleared by the DestroyGfxDevice call at the top.
            return false;
        }
    }
    else if (!forced)
    {
        device = CreateDeviceOfKind(kGfxDeviceKindD3D9);
        if (device == nullptr)
        {
            PrintConsole("D3D9 initialization failed, using OpenGL\n");
            device = CreateDeviceOfKind(kGfxDeviceKindOpenGL);
        }
    }

    gGfxDevice = device;
    return gGfxDevice != nullptr;
}

void DestroyGfxDevice()
{
    // The global still points to the device while its destructor runs. Nulling it afterwards makes
    // a repeated call harmless, as deleting null does nothing.
    delete gGfxDevice;
    gGfxDevice = nullptr;
}

bool IsGfxDeviceCreated()
{
    return gGfxDevice != nullptr;
}
