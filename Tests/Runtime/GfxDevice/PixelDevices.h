#pragma once
// The two devices the pixel suites draw on: OpenGL on Mesa's software rasterizer (a window
// context through EGL) and Direct3D 9 on the stand-in's reference rasteriser (its back
// buffer). Either one becomes the global device with a target of kPixelTargetSize pixels
// square bound and its full viewport set. Pixels are read back the same way on both, with
// rows counted from the bottom of the current target: GfxDevice::ReadPixels takes its
// rectangle's y from the bottom on OpenGL and from the top on Direct3D 9, which the
// readers here turn around.
//
// A suite's fixture calls UsePixelDevice in its SetUp and ReleasePixelDevice in its
// TearDownTestSuite; run on each device, it derives from OnPixelDevices and is
// instantiated with INSTANTIATE_PIXEL_DEVICE_SUITE.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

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

// Where the device samples pixel (x, y) (y from the bottom) of the current target, in
// window coordinates with y up (those of an orthographic projection of the target in
// pixels): the pixel's middle (x + 0.5, y + 0.5) on OpenGL; on Direct3D 9, whose pixel
// centres lie on integer window coordinates counted from the top, (x, y + 1), and (x, y) in
// a render texture drawn through the inverted projection, whose rows run upwards.
struct PixelCentrePoint
{
    float x, y;
};
PixelCentrePoint PixelCentreOf(int x, int y);

// The pixel (y from the bottom) whose sample point lies nearest a point in those window
// coordinates: where a test reads the picture at a point of its geometry.
struct PixelIndex
{
    int x, y;
};
PixelIndex PixelNearest(float x, float y);

// The red, green, blue and alpha bytes of one pixel of the current target, y from the bottom.
std::array<int, 4> ReadPixelRGBA(int x, int y);

// RGBA bytes of a rectangle of the current target whose bottom-left pixel is (x, y), rows
// from the bottom; empty, with a test failure, when the device cannot read it.
std::vector<std::uint8_t> ReadPixelRect(int x, int y, int width, int height);

// The kPixelTargetSize square of the current target, read back once (ReadPixelRect) and
// probed pixel by pixel, y from the bottom: a test that checks many pixels of one picture
// reads it whole once instead of once per pixel (on Direct3D 9 each read copies the whole
// target). Take it after drawing the picture it probes. A probe outside the square, or of
// an image that could not be read, gives -1 in every channel, with a test failure.
class TargetImage
{
public:
    TargetImage();

    std::array<int, 4> PixelRGBA(int x, int y) const;
    std::array<int, 3> Pixel(int x, int y) const;

private:
    std::vector<std::uint8_t> m_RGBA;
};

// The depth the current target holds at a pixel, y from the bottom: the depth buffer on
// OpenGL, the red channel of the 32-bit float colour on Direct3D 9, whose depth textures
// are such targets. -1, with a test failure, when it cannot be read.
float ReadStoredDepth(int x, int y);

// On Direct3D 9, a test failure for each call the stand-in refused since the last check
// (with its message); nothing on OpenGL. Suites call it as each test ends.
void ExpectNoRefusedCalls();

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

// A suite made device-neutral whose Direct3D 9 run still has pictures not yet explained:
// it runs on OpenGL alone until they are.
#define INSTANTIATE_OPENGL_PIXEL_SUITE(suite)                                                  \
    INSTANTIATE_TEST_SUITE_P(OpenGL, suite, ::testing::Values(PixelDevice::kOpenGL))
