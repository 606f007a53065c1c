#include "Tests/Runtime/GfxDevice/PixelDevices.h"

#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "PlatformDependent/Win/d3d9/reference/ReferenceSampler.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <cstdint>

static_assert(kPixelTargetSize == kGLTestWindowSize, "both devices draw into targets of the same size");

namespace
{
bool gMade = false;
PixelDevice gDevice = PixelDevice::kOpenGL;

// DXT textures reach the reference rasteriser's sampler through the image services,
// looked up at each decode since the image library registers them after the device.
void DecodeBlocks(std::uint32_t format, int width, int height, const std::uint8_t* source, int destinationPitch,
                  std::uint32_t* destination)
{
    if (const DXTDecodeFunction decode = GetDeviceImageServices().decodeDXT)
        decode(static_cast<TextureFormat>(format), width, height, source, destinationPitch, destination);
}

bool MakeD3D9Reference()
{
    RegisterGfxDeviceD3D9Creator();
    OfferStandInD3D9Library(true);
    SetReferenceBlockDecoder(&DecodeBlocks);
    GfxDeviceChoice choice;
    choice.forceD3D9Reference = true;
    if (!CreateGfxDevice(choice))
    {
        ADD_FAILURE() << "no Direct3D 9 reference device";
        return false;
    }
    D3D9SurfaceValues surface;
    if (!InitializeD3D9Device(nullptr, kPixelTargetSize, kPixelTargetSize, 60, false, false, 0, surface))
    {
        ADD_FAILURE() << "no Direct3D 9 back buffer";
        return false;
    }
    RestoreD3D9BackBufferTarget();
    GetGfxDevice().BeginFrame();
    return true;
}

void ReleaseD3D9Reference()
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().EndFrame();
    DestroyGfxDevice();
    for (GfxDeviceKind kind : {kGfxDeviceKindD3D9, kGfxDeviceKindD3D9Reference})
        RegisterGfxDeviceCreator(kind, nullptr);
    SetReferenceBlockDecoder(nullptr);
    OfferStandInD3D9Library(false);
    ResetStandInProfile();
}
} // namespace

bool UsePixelDevice(PixelDevice device)
{
    if (gMade && gDevice == device && IsGfxDeviceCreated())
        return true;
    ReleasePixelDevice();
    gDevice = device;
    gMade = device == PixelDevice::kOpenGL ? GLTestDevice::Create() : MakeD3D9Reference();
    if (gMade)
    {
        GetGfxDevice().InvalidateState();
        RestorePixelTarget();
    }
    return gMade;
}

void ReleasePixelDevice()
{
    if (!gMade)
        return;
    if (gDevice == PixelDevice::kOpenGL)
        GLTestDevice::Destroy();
    else
        ReleaseD3D9Reference();
    gGraphicsCaps = GraphicsCaps();
    gMade = false;
}

PixelDevice CurrentPixelDevice()
{
    return gDevice;
}

void RestorePixelTarget()
{
    GetGfxDevice().SetActiveRenderTexture(nullptr, 0);
    GetGfxDevice().SetViewport(0, 0, kPixelTargetSize, kPixelTargetSize);
}

std::array<int, 4> ReadPixelRGBA(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().ReadPixels(x, y, 1, 1, rgba)) << "at " << x << ", " << y;
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

const char* PixelDeviceName(PixelDevice device)
{
    return device == PixelDevice::kOpenGL ? "OpenGL" : "D3D9";
}
