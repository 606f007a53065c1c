#pragma once
// Choosing and creating the one graphics device at start-up, and destroying it at
// shutdown. Each device library registers its factory, so this layer knows no device.

class GfxDevice;

// The kinds of device the choice may ask for.
enum GfxDeviceKind
{
    kGfxDeviceKindNull = 0,
    kGfxDeviceKindOpenGL = 1,
    kGfxDeviceKindD3D9 = 2,
    // Direct3D 9 on the reference rasterizer.
    kGfxDeviceKindD3D9Reference = 3,
    kGfxDeviceKindCount = 4,
};

// Fills GraphicsCaps and returns a new device, or null when the device cannot be made.
typedef GfxDevice* (*GfxDeviceCreator)(void);

// Null removes a registration. A kind without a factory cannot be made.
void RegisterGfxDeviceCreator(GfxDeviceKind kind, GfxDeviceCreator creator);

// The renderer setting of the command line.
enum GfxRendererSetting
{
    kGfxRendererSettingChoose = -1,
    kGfxRendererSettingOpenGL = 0,
    kGfxRendererSettingNull = 2,
};

struct GfxDeviceChoice
{
    // "-force-opengl" sets OpenGL, batch mode sets null.
    int rendererSetting = kGfxRendererSettingChoose;
    // "-force-d3d9-ref".
    bool forceD3D9Reference = false;
};

// Prints a start-up error, printf-style and without its line break; the player passes
// its PrintMessage so that the text reaches the fatal-error details.
typedef void (*StartupErrorPrintFunction)(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Chooses and creates the device: null or OpenGL when the setting forces them, the
// Direct3D 9 reference device in place of any other when asked for, otherwise
// Direct3D 9 with OpenGL as the fall-back. False when no device could be made, which the
// start-up turns into "Failed to initialize graphics". A device made before is destroyed
// first. `printStartupError` null prints to the console.
bool CreateGfxDevice(const GfxDeviceChoice& choice, StartupErrorPrintFunction printStartupError = nullptr);

// Deletes the device and clears the global; nothing when there is none.
void DestroyGfxDevice();
