/*
 * Turns Direct3D 9 result codes into short texts and formats into bit counts, each by walking a
 * constant table until the first match. Both lookups answer unlisted input too: the text lookup
 * formats the code into a static buffer, the format lookup reports an error and goes on with 32.
 */
#include "Runtime/GfxDevice/d3d/D3D9Utils.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>

namespace
{
struct ErrorText
{
    HRESULT code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {D3DOK_NOAUTOGEN, "no mipmap autogen"},
    {D3DERR_WRONGTEXTUREFORMAT, "wrong texture format"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "unsupported color op"},
    {D3DERR_UNSUPPORTEDCOLORARG, "unsupported color arg"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "unsupported alpha op"},
    {D3DERR_UNSUPPORTEDALPHAARG, "unsupported alpha arg"},
    {D3DERR_TOOMANYOPERATIONS, "too many texture operations"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "conflicting texture filters"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "unsupported factor value"},
    {D3DERR_CONFLICTINGRENDERSTATE, "conflicting render states"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "unsupported texture filter"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "conflicting texture palettes"},
    {D3DERR_DRIVERINTERNALERROR, "internal driver error"},
    {D3DERR_NOTFOUND, "requested item not found"},
    {D3DERR_MOREDATA, "more data than fits into buffer"},
    {D3DERR_DEVICELOST, "device lost"},
    {D3DERR_DEVICENOTRESET, "device not reset"},
    {D3DERR_NOTAVAILABLE, "queried technique not available"},
    {D3DERR_OUTOFVIDEOMEMORY, "out of VRAM"},
    {D3DERR_INVALIDDEVICE, "invalid device"},
    {D3DERR_INVALIDCALL, "invalid call"},
    {D3DERR_DRIVERINVALIDCALL, "driver invalid call"},
    {D3DERR_WASSTILLDRAWING, "was still drawing"},
    {S_OK, "S_OK"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "out of memory"},
};

struct FormatBits
{
    D3DFORMAT format;
    int bits;
};

// D3DFMT_UNKNOWN is listed with 0 bits, so asking about no format at all is answered without an
// error report.
constexpr FormatBits kFormatBits[] = {
    {D3DFMT_UNKNOWN, 0},        {D3DFMT_R5G6B5, 16},         {D3DFMT_X1R5G5B5, 16},     {D3DFMT_A1R5G5B5, 16},
    {D3DFMT_A4R4G4B4, 16},      {D3DFMT_X4R4G4B4, 16},       {D3DFMT_D16_LOCKABLE, 16}, {D3DFMT_D15S1, 16},
    {D3DFMT_D16, 16},           {D3DFMT_R16F, 16},           {D3DFMT_R8G8B8, 32},       {D3DFMT_A8R8G8B8, 32},
    {D3DFMT_X8R8G8B8, 32},      {D3DFMT_A2B10G10R10, 32},    {D3DFMT_A8B8G8R8, 32},     {D3DFMT_A2R10G10B10, 32},
    {D3DFMT_D24S8, 32},         {D3DFMT_D24X8, 32},          {D3DFMT_D24X4S4, 32},      {D3DFMT_R32F, 32},
    {D3DFMT_A16B16G16R16F, 64}, {D3DFMT_A32B32G32R32F, 128},
};
} // namespace

const char* GetD3D9ErrorString(HRESULT hr)
{
    for (const ErrorText& entry : kErrorTexts)
    {
        if (entry.code == hr)
            return entry.text;
    }
    // The buffer is static because the pointer outlives the call; listed codes return literals
    // instead, which stay valid. The longest text fits: 22 characters, up to 8 hex digits and the
    // terminator make 31 of 64 bytes, as in "unknown error, code 0x80004001".
    static char unknown[64];
    std::snprintf(unknown, sizeof(unknown), "unknown error, code 0x%X", static_cast<unsigned>(hr));
    return unknown;
}

int GetD3DFormatBitDepth(D3DFORMAT format)
{
    for (const FormatBits& entry : kFormatBits)
    {
        if (entry.format == format)
            return entry.bits;
    }
    // FourCC formats such as D3DFMT_DXT1 are not in the table and end up here, printed in hex as
    // 31545844 for that one. A caller computing sizes still gets a non-zero value.
    char message[64];
    std::snprintf(message, sizeof(message), "Unknown D3D format %x", static_cast<unsigned>(format));
    ErrorStringAtLine(message, 85);
    return 32;
}
