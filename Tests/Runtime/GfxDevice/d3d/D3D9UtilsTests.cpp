/*
 * Checks two Direct3D 9 helpers: the text for a result code and the bit depth of a pixel format.
 * Listed inputs are compared with fixed answers; unlisted ones show the fallbacks, a shared
 * message buffer for codes and a reported error for formats. A ReportRecorder catches that report,
 * so it must exist before the lookup that raises it.
 */
#include "Runtime/GfxDevice/d3d/D3D9Utils.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <string>

TEST(D3D9ErrorString, ListedCodesGiveTheirTexts)
{
    const struct
    {
        HRESULT code;
        const char* text;
    } cases[] = {
        {D3DERR_DEVICELOST, "device lost"},
        {D3DERR_DEVICENOTRESET, "device not reset"},
        {D3DERR_INVALIDCALL, "invalid call"},
        {D3DERR_OUTOFVIDEOMEMORY, "out of VRAM"},
        {D3DOK_NOAUTOGEN, "no mipmap autogen"},
        {D3DERR_WASSTILLDRAWING, "was still drawing"},
        {S_OK, "S_OK"},
        {E_OUTOFMEMORY, "out of memory"},
        {E_INVALIDARG, "E_INVALIDARG"},
    };
    for (const auto& entry : cases)
        EXPECT_STREQ(GetD3D9ErrorString(entry.code), entry.text) << std::hex << entry.code;
    // Result codes with Direct3D's documented values.
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_INVALIDCALL), 0x8876086Cu);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DOK_NOAUTOGEN), 0x0876086Fu);
}

TEST(D3D9ErrorString, AnUnlistedCodeUsesOneBufferThatTheNextOverwrites)
{
    const char* first = GetD3D9ErrorString(0x1234);
    // The copy is compared before the second call, which rewrites the characters that first points
    // at.
    EXPECT_EQ(std::string(first), "unknown error, code 0x1234");
    const char* second = GetD3D9ErrorString(0x5678);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first), "unknown error, code 0x5678");
}

TEST(D3DFormatBitDepth, TableAndUnknownFormats)
{
    ReportRecorder reports;
    // D3DFMT_UNKNOWN counts as a known input: depth 0 and no report.
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_UNKNOWN), 0);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_R8G8B8), 32);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_R5G6B5), 16);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_X1R5G5B5), 16);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_D15S1), 16);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_R16F), 16);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_A2R10G10B10), 32);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_D24X4S4), 32);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_A16B16G16R16F), 64);
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_A32B32G32R32F), 128);
    EXPECT_TRUE(reports.Messages().empty());

    // D3DFMT_L8 is 50, which the message prints in hexadecimal as 32. The fallback depth is also
    // 32, but in bits.
    EXPECT_EQ(GetD3DFormatBitDepth(D3DFMT_L8), 32);
    ASSERT_EQ(reports.Messages(), std::vector<std::string>{"Unknown D3D format 32"});
    EXPECT_EQ(reports.Get()[0].mode, kLogModeError);
    EXPECT_NE(reports.Get()[0].file.find("D3D9Utils"), std::string::npos);
}
