#pragma once
// The output stage of the reference rasteriser: depth values as the depth formats store
// them, the comparison functions of the depth and alpha tests, and colours read from and
// written to the render-target formats with Direct3D 9's blend factors.

#include "PlatformDependent/ReferenceRasterizer/ReferenceSurface.h"
#include "PlatformDependent/Win/d3d9api/D3D9StateTypes.h"

#include <cstdint>

// Bits of depth a depth format keeps; 0 for formats without depth.
int ReferenceDepthBits(D3DFORMAT format);
// Bits of stencil it keeps (8 for D24S8, 4 for D24X4S4, 1 for D15S1, else 0). A depth
// surface's values hold the depth in their low bits and the stencil right above them.
int ReferenceStencilBits(D3DFORMAT format);
// A depth in [0, 1] as the integer a depth format of that many bits stores (rounded to
// nearest; values outside are clamped, NaN reads as 0).
std::uint32_t QuantizeReferenceDepth(float z, int bits);
// Fills the depth values of the rectangle (clipped to the surface); stencil is kept.
void ClearReferenceDepth(ReferenceSurface& surface, const RECT& rect, float z);
// Fills the stencil of the rectangle with the value's low bits; depth is kept.
void ClearReferenceStencil(ReferenceSurface& surface, const RECT& rect, DWORD stencil);
// The stored depth at a pixel as a float in [0, 1]; 0 without depth values or outside.
float ReadReferenceDepth(const ReferenceSurface& surface, int x, int y);
// The stored stencil at a pixel; 0 without stencil or outside.
std::uint32_t ReadReferenceStencil(const ReferenceSurface& surface, int x, int y);

// A D3DSTENCILOP applied to a stencil value of `bits` bits (INCRSAT and DECRSAT saturate,
// INCR and DECR wrap, REPLACE takes the reference); unknown operations keep the value.
std::uint32_t ReferenceStencilOperation(DWORD operation, std::uint32_t value, std::uint32_t reference, int bits);

// What the depth and stencil tests did with a pixel.
enum class ReferenceDepthStencilResult
{
    kPassed,
    kFailedStencil,
    kFailedDepth,
};
// The stencil test (STENCILENABLE on a surface with stencil: (REF & MASK) FUNC (stored &
// MASK)) and the depth test (ZENABLE, ZFUNC) of the pixel at depth z, with the stencil
// update its outcome picks (FAIL, ZFAIL or PASS, through STENCILWRITEMASK) and the depth
// write (ZWRITEENABLE) when both pass. Back-facing (counter-clockwise) triangles take the
// CCW function and operations when TWOSIDEDSTENCILMODE is on.
ReferenceDepthStencilResult TestReferenceDepthStencil(const DWORD* renderStates, bool backFacing,
                                                      ReferenceSurface& surface, int x, int y, float z);

// TestReferenceDepthStencil with the render states and the surface's format read once, for
// the pixels of a draw; the surface must keep its values meanwhile.
class ReferenceDepthStencilTest
{
public:
    ReferenceDepthStencilTest(const DWORD* renderStates, ReferenceSurface& surface);
    ReferenceDepthStencilResult Test(bool backFacing, int x, int y, float z) const;

private:
    // The stencil function and the operations on failing it, failing depth and passing,
    // of one side.
    struct Side
    {
        DWORD function, fail, depthFail, pass;
    };
    std::uint32_t* m_Values;
    UINT m_Width, m_Height;
    int m_DepthBits, m_StencilBits;
    std::uint32_t m_DepthMask, m_StencilMask;
    bool m_DepthTest, m_DepthWrite, m_StencilTest, m_TwoSided;
    DWORD m_DepthFunction;
    std::uint32_t m_Reference, m_ReadMask, m_WriteMask;
    Side m_Sides[2];
};

// Whether `value FUNC reference` passes for a D3DCMPFUNC.
bool ReferenceComparePasses(DWORD function, std::uint32_t value, std::uint32_t reference);

// The render-target formats the rasteriser draws into.
bool IsReferenceTargetFormat(D3DFORMAT format);
// Whether the format stores values clamped to [0, 1] (false for the float formats).
bool IsReferenceFixedPointFormat(D3DFORMAT format);
// A pixel of a target as red, green, blue, alpha; channels the format lacks read as 1.
void ReadReferenceTarget(const ReferenceSurface& surface, int x, int y, float out[4]);
// Writes the channels of writeMask (D3DCOLORWRITEENABLE bits: 1 red, 2 green, 4 blue,
// 8 alpha), rounded to the format's precision; the others keep their stored values.
void WriteReferenceTarget(ReferenceSurface& surface, int x, int y, const float color[4], DWORD writeMask);

// source * SRCBLEND + destination * DESTBLEND, with blendFactor for the BLENDFACTOR
// factors (D3DBLEND values; BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the
// source blend).
void BlendReferenceColor(DWORD sourceBlend, DWORD destinationBlend, const float blendFactor[4], const float source[4],
                         const float destination[4], float out[4]);

// The blend of source and destination as the render states ask: BLENDOP with SRCBLEND
// and DESTBLEND, the alpha channel by SRCBLENDALPHA, DESTBLENDALPHA and BLENDOPALPHA when
// SEPARATEALPHABLENDENABLE is on. MIN and MAX ignore the factors.
void BlendReferencePixel(const DWORD* renderStates, const float blendFactor[4], const float source[4],
                         const float destination[4], float out[4]);

// A half float's bits from a float (rounded to nearest even) and back.
std::uint16_t ReferenceHalfFromFloat(float value);
float ReferenceFloatFromHalf(std::uint16_t bits);
