/*
 * Checks the key that describes a fixed-function vertex state and the vs_2_0 assembly generated
 * from it. Setters pack the state into two 32-bit words; the generator reads the key, fills a
 * string with the shader and returns a bit mask of what that shader needs. One test pins the bit
 * layout and its limits, two compare text and masks, and a sweep checks general rules over
 * thousands of keys.
 */
#include "Runtime/GfxDevice/d3d/FixedFunctionKey.h"
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include <gtest/gtest.h>

TEST(FixedFunctionKey, FieldsKeepToTheirBits)
{
    FixedFunctionKey key;
    key.SetMatrixKind(7, kTexMatrixProjective);
    key.SetTexCoordSource(5, kTexSourceCubeNormal);
    key.SetColorMaterial(5);
    key.SetUnitCount(8);
    key.SetVertexColor(true);
    key.SetLighting(true, true);
    key.SetLightKinds(kLightKindSpot | kLightKindPoint);
    EXPECT_EQ(key.GetMatrixKind(7), kTexMatrixProjective);
    EXPECT_EQ(key.GetMatrixKind(6), kTexMatrixNone);
    // Unit 5's source straddles the two words: bits 31 to 33.
    EXPECT_EQ(key.GetTexCoordSource(5), kTexSourceCubeNormal);
    // Matrix kinds take two bits a unit from bit 0, so unit 7's value 3 gives 0xC000. Coordinate
    // sources take three bits a unit from bit 16, so unit 5 starts at 16 + 15 = 31. The value 6 is
    // binary 110: its low 0 falls in bit 31 of this word and the other two bits go to the next.
    EXPECT_EQ(key.low, 0xC000u | (6u << 31));
    // From bit 8 up: colour material, unit count, vertex colour, lighting with specular, and light
    // kinds.
    EXPECT_EQ(key.high, (6u >> 1) | (5u << 8) | (8u << 11) | (1u << 15) | (3u << 16) | (5u << 18));
    EXPECT_EQ(key.GetColorMaterial(), 5);
    EXPECT_EQ(key.GetUnitCount(), 8);
    EXPECT_TRUE(key.HasVertexColor() && key.IsLightingOn() && key.IsSpecularOn());
    EXPECT_EQ(key.GetLightKinds(), kLightKindSpot | kLightKindPoint);

    // A ninth unit has no fields, colour-material modes beyond 5 are off, counts clamp.
    const FixedFunctionKey before = key;
    // Without a range check unit 8's matrix kind would land on unit 0's source at bit 16, and its
    // source on the colour material at bit 40.
    key.SetMatrixKind(8, kTexMatrixProjective);
    key.SetTexCoordSource(8, kTexSourceSphereMap);
    key.SetMatrixKind(-1, kTexMatrixProjective);
    EXPECT_EQ(key, before);
    key.SetColorMaterial(6);
    EXPECT_EQ(key.GetColorMaterial(), 0);
    key.SetUnitCount(9);
    EXPECT_EQ(key.GetUnitCount(), 8);
    // A count field of 15 in raw bits still counts eight units.
    key.high |= 0xFu << 11;
    EXPECT_EQ(key.GetUnitCount(), 8);
    EXPECT_EQ(key.GetMatrixKind(8), 0);

    FixedFunctionKey a, b;
    a.low = 5;
    b.high = 1;
    // The high word decides first: 0 against 1 there outweighs 5 against 0 in the low word.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(FixedFunctionVertexShader, UnlitVertexColourOneUnit)
{
    FixedFunctionKey key;
    key.SetVertexColor(true);
    key.SetUnitCount(1);
    std::string text;
    // Without lighting no normal is declared, so colour and coordinates move up to v1 and v2, and
    // bit 0 is the mask's only bit.
    EXPECT_EQ(GenerateFixedFunctionVertexShaderText(key, text), 0x1u);
    EXPECT_EQ(text, "vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord0 v2\n\n"
                    "dp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\n\n"
                    "mov oD0, v1\n\nmov r0, v2\n\nmov oT0, r0\n");
}

TEST(FixedFunctionVertexShader, LitStatesChooseTheirSnippets)
{
    // DIFF takes r0 (and SPEC r1 with specular); the normal is v1, the colour v2.
    const struct
    {
        const char* name;
        int colorMaterial;
        bool vertexColor;
        bool specular;
        const char* expectedLine;
        // Compared with the plain 0x2d5, ambient from the vertex adds 0x20 and diffuse from the
        // vertex drops 0x80; mode 5 does both and gives 0x275.
        std::uint32_t needs;
        bool readsColor;
    } cases[] = {
        {"material colours", 0, true, false, "mul r0, r0, c46\n", 0x2d5, false},
        {"ambient from the vertex", 1, true, false, "mad r0.xyz, v2, c57, r0\n", 0x2f5, true},
        {"diffuse from the vertex", 2, true, false, "mul r0, r0, v2\n", 0x255, true},
        {"specular from the vertex", 3, true, true, "mul r1, r1, v2\nmin oD1, r1, c45.z\n", 0x3d7, true},
        {"emission from the vertex", 4, true, false, "add r0.xyz, r0, v2\n", 0x2d5, true},
        {"ambient and diffuse from the vertex", 5, true, false, "mad r0.xyz, v2, c57, r0\n", 0x275, true},
        {"colour material without a vertex colour", 2, false, false, "mul r0, r0, c46\n", 0x2d5, false},
    };
    for (const auto& entry : cases)
    {
        FixedFunctionKey key;
        key.SetLighting(true, entry.specular);
        key.SetLightKinds(kLightKindDirectional);
        key.SetColorMaterial(entry.colorMaterial);
        key.SetVertexColor(entry.vertexColor);
        std::string text;
        EXPECT_EQ(GenerateFixedFunctionVertexShaderText(key, text), entry.needs) << entry.name;
        EXPECT_NE(text.find(entry.expectedLine), std::string::npos) << entry.name << "\n" << text;
        // The colour input is declared only where the shader reads it: the first case has a vertex
        // colour, but its colour material is off.
        EXPECT_EQ(text.find("dcl_color v2") != std::string::npos, entry.readsColor) << entry.name;
    }
}

TEST(FixedFunctionVertexShader, EveryKeyOfTheSweepLinksWithinEightRegisters)
{
    int keys = 0;
    for (int lighting = 0; lighting < 3; ++lighting)
    {
        for (int kinds = 0; kinds < 8; ++kinds)
        {
            for (int colorMaterial = 0; colorMaterial < 6; ++colorMaterial)
            {
                for (int units = 0; units <= 8; units += 2)
                {
                    // Seven variants take each unit through all seven sources and all four matrix
                    // kinds, though not through every pairing; odd variants have a vertex colour.
                    for (int variant = 0; variant < 7; ++variant)
                    {
                        FixedFunctionKey key;
                        key.SetLighting(lighting > 0, lighting == 2);
                        key.SetLightKinds(lighting > 0 ? kinds : 0);
                        key.SetColorMaterial(colorMaterial);
                        key.SetVertexColor((variant & 1) != 0);
                        key.SetUnitCount(units);
                        for (int unit = 0; unit < units; ++unit)
                        {
                            key.SetTexCoordSource(unit, (unit + variant) % 7);
                            key.SetMatrixKind(unit, (unit * 3 + variant) % 4);
                        }
                        std::string text;
                        const std::uint32_t needs = GenerateFixedFunctionVertexShaderText(key, text);
                        ASSERT_FALSE(text.empty());
                        EXPECT_TRUE((needs & kVSNeedsMVP) != 0);
                        EXPECT_EQ(text.find('$'), std::string::npos) << text;
                        // Shader model 2.0 gives vertex shaders r0 to r11; the generated code is
                        // held to the first eight.
                        for (const char* reg : {"r8", "r9", "r10", "r11"})
                            ASSERT_EQ(text.find(reg), std::string::npos) << text;
                        for (int unit = 0; unit < units; ++unit)
                            EXPECT_NE(text.find("oT" + std::to_string(unit) + ","), std::string::npos);
                        // Lighting with no light kinds still generates a shader, but one that asks
                        // for no lights.
                        EXPECT_EQ((needs & kVSNeedsLights) != 0, lighting > 0 && kinds != 0);
                        ++keys;
                    }
                }
            }
        }
    }
    EXPECT_EQ(keys, 3 * 8 * 6 * 5 * 7);
}
