#pragma once
// A test suite that draws through the device of PixelDevices, run on each device, each
// test starting from the state ResetDrawingState gives over the whole target, with the
// vertex colours going through the texture stages unchanged.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Runtime/GfxDevice/DrawingStateReset.h"
#include "Tests/Runtime/GfxDevice/PixelDevices.h"

#include <gtest/gtest.h>

constexpr int kSize = kPixelTargetSize;

class PixelDrawingTest : public testing::TestWithParam<PixelDevice>
{
protected:
    static void TearDownTestSuite() { ReleasePixelDevice(); }
    static GfxDevice& device() { return GetGfxDevice(); }

    void SetUp() override
    {
        ASSERT_TRUE(UsePixelDevice(GetParam()));
        ResetDrawingState(device(), kSize);
        // No texture environment, the primary colour from the vertices, as a pass without
        // texture stages sets it: the vertex colour goes straight through (Direct3D 9's own
        // default stage state would read the texture).
        GfxDevice& d = device();
        TextureCombinersHandle none = d.CreateTextureCombiners(0, nullptr, true, false);
        ASSERT_NE(none, nullptr);
        d.SetTextureCombiners(none, 0);
        d.DeleteTextureCombiners(none);
    }

    void TearDown() override { ExpectNoRefusedCalls(); }
};
