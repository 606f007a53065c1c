/*
 * Tests and updates depth and stencil, converts colours to and from the target formats, and
 * blends. Depth and stencil share one 32-bit value per pixel, depth in the low bits and stencil
 * directly above, so updates to one must mask out the other. Colours travel as four floats in red,
 * green, blue, alpha order, which lets a pixel be read from the target, blended and written back
 * without reordering. ReferenceDepthStencilTest copies the render states once and then serves many
 * pixels, while blending reads its states on each call.
 */
#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The result is also the shift that reaches the stencil bits. Formats not listed give 0, which
// turns the depth test off.
int ReferenceDepthBits(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE: return 16;
        case D3DFMT_D15S1: return 15;
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: return 24;
        case D3DFMT_D32: return 32;
        default: return 0;
    }
}

// Depth and stencil bits together fit in 32 for each format here, for example 24 + 4 for D24X4S4.
// D32 has no stencil, so shifts by its 32 depth bits must stay behind a check for zero stencil
// bits.
int ReferenceStencilBits(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_D24S8: return 8;
        case D3DFMT_D24X4S4: return 4;
        case D3DFMT_D15S1: return 1;
        default: return 0;
    }
}

namespace
{
// Shifting a 32-bit value by 32 is undefined, hence the separate case. 4 bits give 15, and 0 bits
// give an empty mask.
std::uint32_t ReferenceLowMask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Calls fill(value) for each depth value of the rectangle, clipped to the surface.
template <class Fill>
void ReferenceEachDepthValue(ReferenceSurface& surface, const RECT& rect, Fill fill)
{
    // The values are packed by width, with no row padding; the surface's pitch applies to colour
    // rows.
    std::uint32_t* values = surface.depthValues;
    if (values == nullptr)
        return;
    // Clipping is done in signed 64 bits because the rectangle is signed and the surface size
    // unsigned; a direct comparison would turn -1 into a huge number. An empty or inverted
    // rectangle runs no iterations.
    const std::int64_t left = std::max<std::int64_t>(rect.left, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.top, 0);
    const std::int64_t right = std::min<std::int64_t>(rect.right, surface.width);
    const std::int64_t bottom = std::min<std::int64_t>(rect.bottom, surface.height);
    for (std::int64_t y = top; y < bottom; ++y)
    {
        for (std::int64_t x = left; x < right; ++x)
            fill(values[y * surface.width + x]);
    }
}
} // namespace

std::uint32_t QuantizeReferenceDepth(float z, int bits)
{
    // The negated test sends NaN to 0 along with zero and negative depths.
    if (!(z > 0.0f))
        return 0;
    // A float cannot hold 2^32 - 1 exactly, and a 32-bit shift could not produce it for D32, so
    // the sum uses 64-bit integers and doubles.
    const double largest = static_cast<double>((std::uint64_t(1) << bits) - 1);
    // Handled separately so that large or infinite depths do not reach a conversion that cannot
    // hold them.
    if (z >= 1.0f)
        return static_cast<std::uint32_t>(largest);
    // Rounds to the nearest step: 0.5 at 16 bits is 32767.5, which is stored as 32768.
    return static_cast<std::uint32_t>(std::floor(static_cast<double>(z) * largest + 0.5));
}

// Replaces the depth bits and keeps the stencil above them. A format without depth has an empty
// mask and a stored value of 0, so nothing changes.
void ClearReferenceDepth(ReferenceSurface& surface, const RECT& rect, float z)
{
    const int bits = ReferenceDepthBits(surface.format);
    const std::uint32_t stored = QuantizeReferenceDepth(z, bits);
    const std::uint32_t depthMask = ReferenceLowMask(bits);
    ReferenceEachDepthValue(surface, rect, [&](std::uint32_t& value) { value = (value & ~depthMask) | stored; });
}

void ClearReferenceStencil(ReferenceSurface& surface, const RECT& rect, DWORD stencil)
{
    const D3DFORMAT format = surface.format;
    const int stencilBits = ReferenceStencilBits(format);
    if (stencilBits == 0)
        return;
    // Stencil 5 in D24S8 is stored as 0x05000000. Bits of the argument beyond the format's stencil
    // width are cut off by the mask.
    const int shift = ReferenceDepthBits(format);
    const std::uint32_t mask = ReferenceLowMask(stencilBits) << shift;
    const std::uint32_t stored = (stencil << shift) & mask;
    ReferenceEachDepthValue(surface, rect, [&](std::uint32_t& value) { value = (value & ~mask) | stored; });
}

float ReadReferenceDepth(const ReferenceSurface& surface, int x, int y)
{
    const std::uint32_t* values = surface.depthValues;
    // The sign tests come before the casts, which would turn a negative coordinate into a large
    // unsigned one. Outside pixels and surfaces without depth values read as 0.
    if (values == nullptr || x < 0 || y < 0 || static_cast<UINT>(x) >= surface.width ||
        static_cast<UINT>(y) >= surface.height)
        return 0.0f;
    const int bits = ReferenceDepthBits(surface.format);
    const double largest = static_cast<double>((std::uint64_t(1) << bits) - 1);
    const std::uint32_t value = values[static_cast<std::size_t>(y) * surface.width + x] & ReferenceLowMask(bits);
    // Divides by the same largest value that quantising multiplied by, so the ends return exactly
    // 0 and 1, while the 32768 stored for 0.5 in D16 comes back slightly above 0.5.
    return static_cast<float>(value / largest);
}

std::uint32_t ReadReferenceStencil(const ReferenceSurface& surface, int x, int y)
{
    const std::uint32_t* values = surface.depthValues;
    const int stencilBits = ReferenceStencilBits(surface.format);
    if (values == nullptr || stencilBits == 0 || x < 0 || y < 0 || static_cast<UINT>(x) >= surface.width ||
        static_cast<UINT>(y) >= surface.height)
        return 0;
    const std::uint32_t value = values[static_cast<std::size_t>(y) * surface.width + x];
    // Moves the stencil down over the depth bits: 0x05FFFFFF in D24S8 reads as 5.
    return (value >> ReferenceDepthBits(surface.format)) & ReferenceLowMask(stencilBits);
}

// Expects a value already within the given bits and returns one within them. KEEP and unknown
// operations return it unchanged.
std::uint32_t ReferenceStencilOperation(DWORD operation, std::uint32_t value, std::uint32_t reference, int bits)
{
    const std::uint32_t largest = ReferenceLowMask(bits);
    switch (operation)
    {
        case D3DSTENCILOP_ZERO: return 0;
        case D3DSTENCILOP_REPLACE: return reference & largest;
        // The SAT forms stop at the ends while the plain forms below wrap: at 8 bits, 255 stays
        // 255 here but becomes 0 with INCR.
        case D3DSTENCILOP_INCRSAT: return value < largest ? value + 1 : largest;
        case D3DSTENCILOP_DECRSAT: return value > 0 ? value - 1 : 0;
        case D3DSTENCILOP_INVERT: return ~value & largest;
        case D3DSTENCILOP_INCR: return (value + 1) & largest;
        // Unsigned subtraction wraps 0 to 0xFFFFFFFF, and the mask cuts that to the largest
        // stencil value, 255 at 8 bits.
        case D3DSTENCILOP_DECR: return (value - 1) & largest;
        default: return value;
    }
}

// Rebuilds the whole test for a single pixel; for many pixels under the same states, one
// ReferenceDepthStencilTest avoids repeating that work.
ReferenceDepthStencilResult TestReferenceDepthStencil(const DWORD* renderStates, bool backFacing,
                                                      ReferenceSurface& surface, int x, int y, float z)
{
    return ReferenceDepthStencilTest(renderStates, surface).Test(backFacing, x, y, z);
}

// Takes a snapshot: later changes to the render states are not seen. It keeps a pointer to the
// depth values, which must outlive this object.
ReferenceDepthStencilTest::ReferenceDepthStencilTest(const DWORD* renderStates, ReferenceSurface& surface)
{
    m_Values = surface.depthValues;
    m_Width = surface.width;
    m_Height = surface.height;
    m_DepthBits = ReferenceDepthBits(surface.format);
    m_StencilBits = ReferenceStencilBits(surface.format);
    m_DepthMask = ReferenceLowMask(m_DepthBits);
    m_StencilMask = ReferenceLowMask(m_StencilBits);
    // A state can ask for a test the format has no bits for; the test then counts as off.
    m_DepthTest = renderStates[D3DRS_ZENABLE] != 0 && m_DepthBits > 0;
    m_DepthWrite = renderStates[D3DRS_ZWRITEENABLE] != 0;
    m_DepthFunction = renderStates[D3DRS_ZFUNC];
    m_StencilTest = renderStates[D3DRS_STENCILENABLE] != 0 && m_StencilBits > 0;
    m_TwoSided = renderStates[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    // Reference and masks are cut to the format's stencil width so comparisons and writes stay
    // inside it: 0x1F with 4 stencil bits becomes 0xF.
    m_Reference = renderStates[D3DRS_STENCILREF] & m_StencilMask;
    m_ReadMask = renderStates[D3DRS_STENCILMASK] & m_StencilMask;
    m_WriteMask = renderStates[D3DRS_STENCILWRITEMASK] & m_StencilMask;
    // The order function, stencil fail, depth fail, pass must match the order of Side's fields.
    m_Sides[0] = {renderStates[D3DRS_STENCILFUNC], renderStates[D3DRS_STENCILFAIL], renderStates[D3DRS_STENCILZFAIL],
                  renderStates[D3DRS_STENCILPASS]};
    m_Sides[1] = {renderStates[D3DRS_CCW_STENCILFUNC], renderStates[D3DRS_CCW_STENCILFAIL],
                  renderStates[D3DRS_CCW_STENCILZFAIL], renderStates[D3DRS_CCW_STENCILPASS]};
}

// Const applies to the object's members alone; the depth and stencil values it points to are
// updated here.
ReferenceDepthStencilResult ReferenceDepthStencilTest::Test(bool backFacing, int x, int y, float z) const
{
    // With no depth buffer, or a pixel outside it, there is nothing to test against, so the pixel
    // passes and nothing is written.
    if (m_Values == nullptr || x < 0 || y < 0 || static_cast<UINT>(x) >= m_Width || static_cast<UINT>(y) >= m_Height)
        return ReferenceDepthStencilResult::kPassed;
    std::uint32_t& stored = m_Values[static_cast<std::size_t>(y) * m_Width + x];
    // The second set of stencil states needs both a back-facing primitive and two-sided mode;
    // otherwise both facings share the first.
    const Side& side = m_Sides[backFacing && m_TwoSided ? 1 : 0];
    // Read once, before any update, so that the comparison and the operation see the same old
    // value. The guard also avoids a shift by 32 for D32.
    const std::uint32_t stencil = m_StencilBits > 0 ? (stored >> m_DepthBits) & m_StencilMask : 0;
    auto updateStencil = [&](DWORD operation) {
        const std::uint32_t result = ReferenceStencilOperation(operation, stencil, m_Reference, m_StencilBits);
        // Bits outside the write mask keep their old content: stencil 0xAB with result 0 and write
        // mask 0x0F becomes 0xA0.
        const std::uint32_t updated = (stencil & ~m_WriteMask) | (result & m_WriteMask);
        stored = (stored & ~(m_StencilMask << m_DepthBits)) | (updated << m_DepthBits);
    };

    // The reference is the left operand, so LESS passes when the reference is below the stored
    // stencil. This test comes first: a pixel failing here changes the stencil by the fail
    // operation and leaves depth untested.
    if (m_StencilTest && !ReferenceComparePasses(side.function, m_Reference & m_ReadMask, stencil & m_ReadMask))
    {
        updateStencil(side.fail);
        return ReferenceDepthStencilResult::kFailedStencil;
    }
    // Comparing in stored units lets the same depth drawn twice pass EQUAL, which an unrounded
    // float would often miss.
    const std::uint32_t depth = QuantizeReferenceDepth(z, m_DepthBits);
    if (m_DepthTest && !ReferenceComparePasses(m_DepthFunction, depth, stored & m_DepthMask))
    {
        // The depth bits stay as they were when depth fails, but the stencil still takes its own
        // operation for this case.
        if (m_StencilTest)
            updateStencil(side.depthFail);
        return ReferenceDepthStencilResult::kFailedDepth;
    }
    // Also reached with the depth test off, since a test that is off counts as passed.
    if (m_StencilTest)
        updateStencil(side.pass);
    // Writing depth needs the depth test on as well as ZWRITEENABLE. The mask preserves the
    // stencil bits just updated.
    if (m_DepthTest && m_DepthWrite)
        stored = (stored & ~m_DepthMask) | depth;
    return ReferenceDepthStencilResult::kPassed;
}

// The incoming value is on the left and the stored one on the right, for depth and stencil alike.
// ALWAYS and unknown functions pass.
bool ReferenceComparePasses(DWORD function, std::uint32_t value, std::uint32_t reference)
{
    switch (function)
    {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return value < reference;
        case D3DCMP_EQUAL: return value == reference;
        case D3DCMP_LESSEQUAL: return value <= reference;
        case D3DCMP_GREATER: return value > reference;
        case D3DCMP_NOTEQUAL: return value != reference;
        case D3DCMP_GREATEREQUAL: return value >= reference;
        default: return true;
    }
}

// These are the formats ReadReferenceTarget and WriteReferenceTarget handle; for others, reading
// yields all ones and writing does nothing.
bool IsReferenceTargetFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_R32F || format == D3DFMT_A16B16G16R16F;
}

// Any format but the two float ones gives true, including those that are no target at all, so this
// does not replace the target test.
bool IsReferenceFixedPointFormat(D3DFORMAT format)
{
    return format != D3DFMT_R32F && format != D3DFMT_A16B16G16R16F;
}

std::uint16_t ReferenceHalfFromFloat(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    // With the sign removed, the bits of floats order like the numbers themselves, so the range
    // tests below can compare integers. NaNs lie above infinity, 0x7F800000.
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u)
        return static_cast<std::uint16_t>(sign | 0x7E00u);
    // At or above 65520 rounds to infinity.
    if (magnitude >= 0x477FF000u)
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    // 0x38800000 is 2^-14, the smallest normal half; smaller values need the subnormal form.
    if (magnitude < 0x38800000u)
    {
        // Subnormal halves: the value in units of 2^-24, rounded to nearest even.
        const float scaled = std::fabs(value) * 16777216.0f;
        // 2^-24 scales to 1 and gives bits 0x0001. A value that rounds up to 1024 gives 0x0400,
        // which is correctly the smallest normal half.
        return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(std::nearbyint(scaled)));
    }
    // Moves the exponent from bias 127 to bias 15 by subtracting 112 << 23. For 1.0 this leaves
    // 0x07800000, which shifted by 13 is 0x3C00.
    const std::uint32_t rebased = magnitude - 0x38000000u;
    // Thirteen bits are dropped. Adding 0xFFF plus the lowest kept bit makes an exact tie carry
    // just when that bit is 1, so ties go to even; a carry out of the mantissa raises the exponent
    // as it should.
    const std::uint32_t rounded = rebased + 0xFFFu + ((rebased >> 13) & 1u);
    return static_cast<std::uint16_t>(sign | (rounded >> 13));
}

float ReferenceFloatFromHalf(std::uint16_t bits)
{
    const std::uint32_t sign = (bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
    const std::uint32_t mantissa = bits & 0x3FFu;
    // Exponent 0 covers zero and subnormals in units of 2^-24, and 31 covers infinity and NaN.
    // Otherwise the implied bit is added: 0x3C00 has exponent 15, so 1024 x 2^-10 = 1.
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa == 0 ? INFINITY : NAN;
    else
        magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    std::uint32_t out;
    std::memcpy(&out, &magnitude, sizeof(out));
    // The sign goes in as a bit rather than by negation, which keeps it for zero and NaN too.
    out |= sign;
    float result;
    std::memcpy(&result, &out, sizeof(result));
    return result;
}

namespace
{
std::uint32_t ReferenceUnitToBits(float value, int bits)
{
    const float largest = static_cast<float>((1u << bits) - 1);
    // NaN fails this comparison as well and becomes 0, so the conversion below sees values
    // strictly between 0 and 1.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return static_cast<std::uint32_t>(largest);
    // Adding a half before truncating rounds to nearest: 0.5 in 5 bits is 15.5 + 0.5 = 16.
    return static_cast<std::uint32_t>(value * largest + 0.5f);
}
} // namespace

// The coordinates must lie on the surface, because the address is formed from them directly.
void ReadReferenceTarget(const ReferenceSurface& surface, int x, int y, float out[4])
{
    const std::uint8_t* row = surface.bits + static_cast<std::size_t>(y) * surface.pitch;
    // Channels a format does not store keep this 1: alpha of X8R8G8B8 and R5G6B5, and green, blue
    // and alpha of R32F.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    switch (surface.format)
    {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        {
            const std::uint8_t* pixel = row + x * 4;
            out[0] = pixel[2] / 255.0f, out[1] = pixel[1] / 255.0f, out[2] = pixel[0] / 255.0f;
            if (surface.format == D3DFMT_A8R8G8B8)
                out[3] = pixel[3] / 255.0f;
            break;
        }
        case D3DFMT_R5G6B5:
        {
            std::uint16_t value;
            std::memcpy(&value, row + x * 2, 2);
            // Five bits of red on top, six of green, five of blue: 0xF800 reads as pure red, (1,
            // 0, 0).
            out[0] = (value >> 11) / 31.0f, out[1] = ((value >> 5) & 63) / 63.0f, out[2] = (value & 31) / 31.0f;
            break;
        }
        case D3DFMT_R32F:
            std::memcpy(&out[0], row + x * 4, 4);
            break;
        case D3DFMT_A16B16G16R16F:
            for (int c = 0; c < 4; ++c)
            {
                std::uint16_t half;
                std::memcpy(&half, row + x * 8 + c * 2, 2);
                out[c] = ReferenceFloatFromHalf(half);
            }
            break;
        default:
            break;
    }
}

// Mask bits 1, 2, 4 and 8 enable red, green, blue and alpha. As with reading, the coordinates must
// lie on the surface.
void WriteReferenceTarget(ReferenceSurface& surface, int x, int y, const float color[4], DWORD writeMask)
{
    std::uint8_t* row = surface.bits + static_cast<std::size_t>(y) * surface.pitch;
    switch (surface.format)
    {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        {
            std::uint8_t* pixel = row + x * 4;
            // Bytes in memory: blue, green, red, alpha.
            static constexpr int kByteOf[4] = {2, 1, 0, 3};
            for (int c = 0; c < 4; ++c)
            {
                if ((writeMask & (1u << c)) != 0)
                    pixel[kByteOf[c]] = static_cast<std::uint8_t>(ReferenceUnitToBits(color[c], 8));
            }
            // The unused byte is set to 0xFF whatever the write mask says.
            if (surface.format == D3DFMT_X8R8G8B8)
                pixel[3] = 0xFF;
            break;
        }
        case D3DFMT_R5G6B5:
        {
            std::uint16_t value;
            // Three channels share these two bytes, so the old value is loaded first and channels
            // outside the mask survive.
            std::memcpy(&value, row + x * 2, 2);
            if ((writeMask & 1) != 0)
                value = static_cast<std::uint16_t>((value & 0x07FF) | ReferenceUnitToBits(color[0], 5) << 11);
            if ((writeMask & 2) != 0)
                value = static_cast<std::uint16_t>((value & 0xF81F) | ReferenceUnitToBits(color[1], 6) << 5);
            if ((writeMask & 4) != 0)
                value = static_cast<std::uint16_t>((value & 0xFFE0) | ReferenceUnitToBits(color[2], 5));
            std::memcpy(row + x * 2, &value, 2);
            break;
        }
        case D3DFMT_R32F:
            // Float targets take the value as it is, with no clamp to 0 to 1; the three other
            // channels have nowhere to go.
            if ((writeMask & 1) != 0)
                std::memcpy(row + x * 4, &color[0], 4);
            break;
        case D3DFMT_A16B16G16R16F:
            for (int c = 0; c < 4; ++c)
            {
                if ((writeMask & (1u << c)) == 0)
                    continue;
                const std::uint16_t half = ReferenceHalfFromFloat(color[c]);
                std::memcpy(row + x * 8 + c * 2, &half, 2);
            }
            break;
        default:
            break;
    }
}

namespace
{
// The factor of a D3DBLEND for one blend side; color is the side's multiplier.
void ReferenceBlendFactorOf(DWORD blend, const float blendFactor[4], const float source[4], const float destination[4],
                   float factor[4])
{
    switch (blend)
    {
        case D3DBLEND_ZERO: std::fill(factor, factor + 4, 0.0f); break;
        case D3DBLEND_SRCCOLOR: std::copy(source, source + 4, factor); break;
        case D3DBLEND_INVSRCCOLOR:
            for (int c = 0; c < 4; ++c)
                factor[c] = 1.0f - source[c];
            break;
        case D3DBLEND_SRCALPHA: std::fill(factor, factor + 4, source[3]); break;
        case D3DBLEND_INVSRCALPHA: std::fill(factor, factor + 4, 1.0f - source[3]); break;
        case D3DBLEND_DESTALPHA: std::fill(factor, factor + 4, destination[3]); break;
        case D3DBLEND_INVDESTALPHA: std::fill(factor, factor + 4, 1.0f - destination[3]); break;
        case D3DBLEND_DESTCOLOR: std::copy(destination, destination + 4, factor); break;
        case D3DBLEND_INVDESTCOLOR:
            for (int c = 0; c < 4; ++c)
                factor[c] = 1.0f - destination[c];
            break;
        case D3DBLEND_SRCALPHASAT:
        {
            // The colour factor is limited to the room left in the destination alpha: source alpha
            // 0.8 over destination alpha 0.6 gives min(0.8, 0.4) = 0.4.
            const float f = std::min(source[3], 1.0f - destination[3]);
            factor[0] = factor[1] = factor[2] = f;
            factor[3] = 1.0f;
            break;
        }
        case D3DBLEND_BLENDFACTOR: std::copy(blendFactor, blendFactor + 4, factor); break;
        case D3DBLEND_INVBLENDFACTOR:
            for (int c = 0; c < 4; ++c)
                factor[c] = 1.0f - blendFactor[c];
            break;
        // Covers D3DBLEND_ONE and values not listed above.
        default: std::fill(factor, factor + 4, 1.0f); break;
    }
}

// One blend equation over all four channels. The "both" modes take both factors from the
// source blend and ignore the destination one.
void BlendReferenceChannels(DWORD operation, DWORD sourceBlend, DWORD destinationBlend, const float blendFactor[4],
                            const float source[4], const float destination[4], float result[4])
{
    // MIN and MAX compare the unscaled colours, so the blend factors are not used at all.
    if (operation == D3DBLENDOP_MIN || operation == D3DBLENDOP_MAX)
    {
        for (int c = 0; c < 4; ++c)
            result[c] =
                operation == D3DBLENDOP_MIN ? std::min(source[c], destination[c]) : std::max(source[c], destination[c]);
        return;
    }
    // Must happen before the factors are computed, as it replaces both blends with an ordinary
    // alpha pair.
    if (sourceBlend == D3DBLEND_BOTHSRCALPHA)
        sourceBlend = D3DBLEND_SRCALPHA, destinationBlend = D3DBLEND_INVSRCALPHA;
    else if (sourceBlend == D3DBLEND_BOTHINVSRCALPHA)
        sourceBlend = D3DBLEND_INVSRCALPHA, destinationBlend = D3DBLEND_SRCALPHA;
    float sourceFactor[4], destinationFactor[4];
    ReferenceBlendFactorOf(sourceBlend, blendFactor, source, destination, sourceFactor);
    ReferenceBlendFactorOf(destinationBlend, blendFactor, source, destination, destinationFactor);
    for (int c = 0; c < 4; ++c)
    {
        // Source 1 with alpha 0.25 over 0.5, by SRCALPHA and INVSRCALPHA, gives 0.25 + 0.375 =
        // 0.625; SUBTRACT would give -0.125. Nothing is clamped here: fixed-point targets clamp
        // when written, and float targets keep the value.
        const float s = source[c] * sourceFactor[c], d = destination[c] * destinationFactor[c];
        result[c] = operation == D3DBLENDOP_SUBTRACT ? s - d : operation == D3DBLENDOP_REVSUBTRACT ? d - s : s + d;
    }
}
} // namespace

void BlendReferenceColor(DWORD sourceBlend, DWORD destinationBlend, const float blendFactor[4], const float source[4],
                         const float destination[4], float out[4])
{
    // Uses addition for all four channels, with no separate alpha equation.
    BlendReferenceChannels(D3DBLENDOP_ADD, sourceBlend, destinationBlend, blendFactor, source, destination, out);
}

void BlendReferencePixel(const DWORD* renderStates, const float blendFactor[4], const float source[4],
                         const float destination[4], float out[4])
{
    // The alpha channel's equation may differ.
    BlendReferenceChannels(renderStates[D3DRS_BLENDOP], renderStates[D3DRS_SRCBLEND], renderStates[D3DRS_DESTBLEND],
                           blendFactor, source, destination, out);
    // This second pass reads source and destination again after out was written, so out must not
    // share memory with either.
    if (renderStates[D3DRS_SEPARATEALPHABLENDENABLE] != 0)
    {
        // The helper fills four channels, so the result goes to a temporary and the colour already
        // in out is left alone.
        float alpha[4];
        BlendReferenceChannels(renderStates[D3DRS_BLENDOPALPHA], renderStates[D3DRS_SRCBLENDALPHA],
                               renderStates[D3DRS_DESTBLENDALPHA], blendFactor, source, destination, alpha);
        out[3] = alpha[3];
    }
}
