/*
 * Makes one of two graphics devices the global one for pixel tests and reads its pictures back
 * with rows counted from the bottom. UsePixelDevice creates or reuses a device and
 * ReleasePixelDevice takes it down; between them the readers consult gDevice to choose the row
 * conversion. Direct3D 9 needs the most care, since its back buffer, its render textures and the
 * inverted projection each order rows in their own way.
 */
#include "Tests/Runtime/GfxDevice/PixelDevices.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceSampler.h"
#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"
#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(kPixelTargetSize == kGLTestWindowSize, "both devices draw into targets of the same size");

namespace
{
// True while a device made here awaits ReleasePixelDevice. gDevice by itself does not show that,
// because it keeps its value after the release.
bool gMade = false;
PixelDevice gDevice = PixelDevice::kOpenGL;

// DXT textures reach the reference rasteriser's sampler through the image services,
// looked up at each decode since the image library registers them after the device.
void DecodeBlocks(std::uint32_t format, int width, int height, const std::uint8_t* source, int destinationPitch,
                  std::uint32_t* destination)
{
    // With no decoder registered the destination is left as it was.
    if (const DXTDecodeFunction decode = GetDeviceImageServices().decodeDXT)
        decode(static_cast<TextureFormat>(format), width, height, source, destinationPitch, destination);
}

// The current target's height on Direct3D 9, whose read-back rectangles count rows from
// the top.
int D3D9TargetHeight()
{
    IDirect3DSurface9* target = nullptr;
    D3DSURFACE_DESC desc{};
    // Falls back to the size of the back buffer when no target can be asked.
    if (FAILED(GetD3DDevice()->GetRenderTarget(0, &target)) || target == nullptr)
        return kPixelTargetSize;
    target->GetDesc(&desc);
    // GetRenderTarget adds a reference, which has to be given back or the surface outlives its
    // owner.
    target->Release();
    return static_cast<int>(desc.Height);
}

// The red channel of one pixel of a 32-bit float target, row counted from the top.
float ReadD3D9FloatPixel(int x, int top)
{
    // GetRenderTargetData needs a system memory surface of the target's own size and format, so
    // the whole target is copied even though only one pixel is locked afterwards. The chain of
    // conditions stops at the first failure, with value still -1.
    IDirect3DDevice9* device = GetD3DDevice();
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc{};
    float value = -1.0f;
    D3DLOCKED_RECT locked;
    // The right and bottom edges are exclusive, so this covers one pixel and pBits points straight
    // at it.
    const RECT rect = {x, top, x + 1, top + 1};
    if (SUCCEEDED(device->GetRenderTarget(0, &target)) && target != nullptr && SUCCEEDED(target->GetDesc(&desc)) &&
        desc.Format == D3DFMT_R32F &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target, copy)) && SUCCEEDED(copy->LockRect(&locked, &rect, D3DLOCK_READONLY)))
    {
        std::memcpy(&value, locked.pBits, sizeof(value));
        copy->UnlockRect();
    }
    else
        ADD_FAILURE() << "no 32-bit float target to read at " << x << ", " << top << " from the top";
    // Both pointers start as null, so this cleanup works wherever the chain above stopped.
    if (copy != nullptr)
        copy->Release();
    if (target != nullptr)
        target->Release();
    return value;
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
    // The frame stays open for the tests to draw in, and ReleaseD3D9Reference ends it.
    GetGfxDevice().BeginFrame();
    return true;
}

void ReleaseD3D9Reference()
{
    // A test may have destroyed the device itself, in which case there is no frame to end.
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
    // A reused device comes back as its last user left it; state and target are set up only for a
    // new one. IsGfxDeviceCreated catches a device destroyed behind this code's back.
    if (gMade && gDevice == device && IsGfxDeviceCreated())
        return true;
    // Has to run before gDevice changes, because the release reads gDevice to decide which kind to
    // take down.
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
    // Puts the global capabilities back to their defaults, so that the next device does not start
    // from those of this one.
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
    // Set after the target, since binding a render target on Direct3D 9 resets the viewport to the
    // whole of it.
    GetGfxDevice().SetViewport(0, 0, kPixelTargetSize, kPixelTargetSize);
}

// The 1.0 on Direct3D 9 comes from counting rows the other way. In a 64-pixel target the bottom
// row, y = 0, is row 63 from the top, and its centre at 63 lies at 64 - 63 = 1 from the bottom.
PixelCentrePoint PixelCentreOf(int x, int y)
{
    if (gDevice == PixelDevice::kD3D9Reference)
    {
        // Through the inverted projection a render texture's first surface row is its
        // bottom one: the pixel centres lie on the grid counted upwards.
        const GfxDevice& device = GetGfxDevice();
        const bool upwards = device.GetActiveRenderTexture() != nullptr && device.GetInvertProjectionMatrix();
        return {static_cast<float>(x), static_cast<float>(y) + (upwards ? 0.0f : 1.0f)};
    }
    return {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
}

// Sample points are one unit apart, so subtracting the first one and rounding gives the index. The
// point (10.2, 20.4) is pixel (10, 20) on OpenGL and (10, 19) on a Direct3D 9 back buffer. The
// result is not clamped to the target.
PixelIndex PixelNearest(float x, float y)
{
    const PixelCentrePoint origin = PixelCentreOf(0, 0);
    return {static_cast<int>(std::lround(x - origin.x)), static_cast<int>(std::lround(y - origin.y))};
}

std::vector<std::uint8_t> ReadPixelRect(int x, int y, int width, int height)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    // Both devices count screen rows from the bottom. Direct3D 9 reads a render texture's
    // rows as its surface stores them, in reverse: a picture drawn straight into it has its
    // top row first in the surface, one drawn through the inverted projection (as the
    // engine draws into render textures there) its bottom row, which the read turns over,
    // as scripts' reads do.
    GfxDevice& device = GetGfxDevice();
    const bool renderTexture = gDevice == PixelDevice::kD3D9Reference && device.GetActiveRenderTexture() != nullptr;
    const bool inverted = renderTexture && device.GetInvertProjectionMatrix();
    // Turns the rectangle's bottom edge into its first row from the top: 4 rows at y = 10 in a
    // target 64 high start at 64 - 10 - 4 = 50.
    const int row = renderTexture && !inverted ? D3D9TargetHeight() - y - height : y;
    if (!device.ReadPixels(x, row, width, height, rgba.data()))
    {
        ADD_FAILURE() << "no read-back of " << width << " x " << height << " at " << x << ", " << y;
        rgba.clear();
    }
    if (inverted)
    {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        for (int low = 0, high = height - 1; low < high; ++low, --high)
            std::swap_ranges(rgba.begin() + low * rowBytes, rgba.begin() + (low + 1) * rowBytes,
                             rgba.begin() + high * rowBytes);
    }
    return rgba;
}

// The values are ints so that -1 can mark a failed read; no byte compares equal to it.
std::array<int, 4> ReadPixelRGBA(int x, int y)
{
    const std::vector<std::uint8_t> rgba = ReadPixelRect(x, y, 1, 1);
    if (rgba.size() != 4)
        return {-1, -1, -1, -1};
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Copies the pixels at construction, so later drawing does not change what the probes return.
TargetImage::TargetImage() : m_RGBA(ReadPixelRect(0, 0, kPixelTargetSize, kPixelTargetSize))
{
}

std::array<int, 4> TargetImage::PixelRGBA(int x, int y) const
{
    if (x < 0 || y < 0 || x >= kPixelTargetSize || y >= kPixelTargetSize || m_RGBA.empty())
    {
        ADD_FAILURE() << "no pixel " << x << ", " << y << " in the image read back";
        return {-1, -1, -1, -1};
    }
    // Rows are packed without padding: pixel (3, 2) starts at byte (2 * 64 + 3) * 4 = 524.
    const std::uint8_t* pixel = &m_RGBA[(static_cast<std::size_t>(y) * kPixelTargetSize + x) * 4];
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

std::array<int, 3> TargetImage::Pixel(int x, int y) const
{
    const std::array<int, 4> rgba = PixelRGBA(x, y);
    return {rgba[0], rgba[1], rgba[2]};
}

float ReadStoredDepth(int x, int y)
{
    if (gDevice == PixelDevice::kD3D9Reference)
        return ReadD3D9FloatPixel(x, D3D9TargetHeight() - 1 - y);
    float stored = -1.0f;
    gGL.glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &stored);
    return stored;
}

void ExpectNoRefusedCalls()
{
    if (!gMade || gDevice != PixelDevice::kD3D9Reference || GetD3DDevice() == nullptr)
        return;
    StandInRecorder& recorder = static_cast<StandInDevice*>(GetD3DDevice())->GetRecorder();
    for (const std::string& message : recorder.GetValidationMessages())
        ADD_FAILURE() << "Direct3D 9 stand-in refused: " << message;
    // Cleared so that the next test reports only its own refusals.
    recorder.ClearValidationErrors();
}

const char* PixelDeviceName(PixelDevice device)
{
    return device == PixelDevice::kOpenGL ? "OpenGL" : "D3D9";
}
