#pragma once
// The vertex and pixel programs of a draw as the reference rasteriser runs them. The
// rasteriser runs no program code of its own: whoever owns the programs implements
// ReferenceProgram (with the constants the draw has), says what the rasteriser needs to know
// of each program to set a draw up, and runs it on the registers the rasteriser fills.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <functional>
#include <vector>

// Fetches from sampler `sampler` at the coordinates (already divided for projected
// fetches); bias is the level bias of a biased fetch.
typedef std::function<void(int sampler, const float coordinates[4], float bias, float out[4])> ReferenceSamplerFunction;

// The registers of one run: what the rasteriser hands a program and what the program gives
// back.
struct ReferenceProgramRun
{
    // Vertex programs: the v registers. Pixel programs: v0 and v1, the two colours.
    float inputs[16][4] = {};
    // Pixel programs: the interpolated texture coordinates of t0-t7.
    float textureCoordinates[8][4] = {};
    ReferenceSamplerFunction sampler;

    // Vertex program results (a pixel program leaves them as they are).
    float position[4] = {};
    float fog = 0.0f;
    float pointSize = 0.0f;
    float colors[2][4] = {};
    float texcoords[8][4] = {};
    // Bits: 1 oPos, 2 oFog, 4 oPts, 8 and 16 oD0 and oD1, 32 << n oTn.
    unsigned written = 0;
    // Pixel program results: r0 of 1.x, oC0-oC3 and oDepth of 2.0 (a vertex program leaves
    // them as they are).
    float colorOut[4][4] = {};
    float depth = 0.0f;
    bool killed = false;
};

// An input register a vertex program declares, with the usage and usage index of the
// declaration's elements that fill it.
struct ReferenceProgramInput
{
    int input = 0;
    DWORD usage = 0;
    DWORD usageIndex = 0;
};

// A pixel program's fetch at a texture coordinate register as read: sampler, register,
// swizzle, and whether it divides by the fourth coordinate.
struct ReferenceDirectFetch
{
    int sampler = 0;
    int set = 0;
    DWORD swizzle = 0xE4;
    bool projected = false;
};

// What the rasteriser needs to know of a program to set a draw up.
struct ReferenceProgramTraits
{
    // Vertex programs: the inputs they declare, in their order.
    std::vector<ReferenceProgramInput> inputs;
    // Pixel programs: whether the program is of version 1.x, whose texture coordinates are
    // read divided by their fourth component where the stage asks for projected ones.
    bool pixelVersion1 = false;
    // The texture coordinate sets the program names (bit per set; all of them where it
    // indexes them) and the colours (bits 0 and 1 for v0 and v1).
    unsigned textureSets = 0;
    unsigned colors = 0;
    // Whether it fetches from textures, and whether it writes the pixel's depth.
    bool samples = false;
    bool writesDepth = false;
    // Whether each fetch's coordinates are a texture coordinate register as read (swizzled,
    // divided for a projected fetch), in directFetches in the order the program makes them:
    // then a quad's neighbours' coordinates follow from their interpolated attributes
    // without running the program. False when a fetch may depend on other values.
    bool fetchesDirect = false;
    std::vector<ReferenceDirectFetch> directFetches;
};

class ReferenceProgram
{
public:
    virtual const ReferenceProgramTraits& GetTraits() const = 0;
    // Sets the program up once for the draw's runs (vertices or pixels).
    virtual void Prepare() = 0;
    // The registers Run reads and writes; the rasteriser fills the inputs before each run.
    virtual ReferenceProgramRun& GetRun() = 0;
    // Runs the program on GetRun(): false when it stopped without finishing.
    virtual bool Run() = 0;

protected:
    ~ReferenceProgram() = default;
};
