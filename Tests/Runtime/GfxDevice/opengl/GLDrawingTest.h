#pragma once
// A test suite that draws with the OpenGL device of GLTestDevice, each test starting from
// the state ResetDrawingState gives over the whole window.

#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Tests/Runtime/GfxDevice/DrawingStateReset.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"

#include <gtest/gtest.h>

class GLDrawingTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { GLTestDevice::Create(); }
    static void TearDownTestSuite() { GLTestDevice::Destroy(); }
    static GfxDeviceGL& device() { return GLTestDevice::Device(); }

    void SetUp() override { ResetDrawingState(device(), kGLTestWindowSize); }
};
