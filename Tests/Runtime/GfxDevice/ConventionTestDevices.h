#pragma once
// The two devices the pixel tests of the device conventions run on, each made as the
// global device through the device choice with a kConventionTestSize pixels square
// screen: OpenGL on Mesa's software rasterizer (the suite's environment sets SDL's
// offscreen driver) and Direct3D 9 on the stand-in's reference rasteriser. A typed suite
// takes them as its type list.

constexpr int kConventionTestSize = 64;

struct OpenGLTestDevice
{
    static constexpr const char* kName = "OpenGL";
    // False, with the reason in a test failure, when no device could be made.
    static bool Create();
    static void Destroy();
};

struct D3D9ReferenceTestDevice
{
    static constexpr const char* kName = "Direct3D9Reference";
    static bool Create();
    static void Destroy();
};
