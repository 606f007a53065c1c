#pragma once
// The two devices the pixel suites draw on: OpenGL on Mesa's software rasterizer (a window
// context through EGL) and Direct3D 9 on the stand-in's reference rasteriser (its back
// buffer). Either one becomes the global device with a target of kPixelTargetSize pixels
// square bound and its full viewport set; pixels are read back the same way on both,
// through GfxDevice::ReadPixels with rows counted from the bottom.
//
// A suite's fixture calls UsePixelDevice in its SetUp and ReleasePixelDevice in its
// TearDownTestSuite; run on each device, it derives from OnPixelDevices and is
// instantiated with INSTANTIATE_PIXEL_DEVICE_SUITE.

#include <gtest/gtest.h>

#include <array>

enum class PixelDevice
{
    kOpenGL,
    kD3D9Reference,
};

constexpr int kPixelTargetSize = 64;

// Makes the device the global one unless it already is (a device of the other kind is
// destroyed first). False, with the reason as a test failure, when it cannot be made.
bool UsePixelDevice(PixelDevice device);

// Destroys the device UsePixelDevice made; nothing when there is none. Whatever holds
// device resources (shaders' combiners, textures) goes first.
void ReleasePixelDevice();

// The device UsePixelDevice made last.
PixelDevice CurrentPixelDevice();
inline bool IsD3D9PixelDevice()
{
    return CurrentPixelDevice() == PixelDevice::kD3D9Reference;
}

// Binds the device's own target again (the window, or the back buffer with its depth
// surface) with the full viewport.
void RestorePixelTarget();

// The red, green, blue and alpha bytes of one pixel of the current target.
std::array<int, 4> ReadPixelRGBA(int x, int y);

// "OpenGL" or "D3D9".
const char* PixelDeviceName(PixelDevice device);

// A fixture whose SetUp makes the device its virtual DeviceKind() names, run once on
// each device.
template <class Fixture>
class OnPixelDevices : public Fixture, public ::testing::WithParamInterface<PixelDevice>
{
protected:
    PixelDevice DeviceKind() const override { return this->GetParam(); }
};

// Each device gets a suite of its own ("OpenGL/Suite", "D3D9/Suite"), so that the suite
// runs in a process that makes one device once.
#define INSTANTIATE_PIXEL_DEVICE_SUITE(suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(OpenGL, suite, ::testing::Values(PixelDevice::kOpenGL));          \
    INSTANTIATE_TEST_SUITE_P(D3D9, suite, ::testing::Values(PixelDevice::kD3D9Reference))
