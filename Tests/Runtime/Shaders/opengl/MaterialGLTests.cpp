// Materials drawn on each device (OpenGL on Mesa's software rasterizer, Direct3D 9 on the
// reference rasteriser): a material without a shader
// draws through the error shader, and blend and texture-combine states give the colours
// of their equations. Expected pixels are computed from the fixed-function formulas.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Tests/Runtime/GfxDevice/PixelDrawingTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using RGB = std::array<float, 3>;

// Rasterised channels may differ from the exact product by one step each way.
constexpr int kTolerance = 2;

int ToByte(float value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

class MaterialGL : public PixelDrawingTest
{
protected:
    static void SetUpTestSuite()
    {
        static const bool registered = [] {
            RegisterAllClasses();
            return true;
        }();
        (void)registered;
    }
    // The shader system starts once the suite's device exists.
    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        EnsureShaderSystem();
    }
    static void TearDownTestSuite()
    {
        CleanupShaderSystem();
        PixelDrawingTest::TearDownTestSuite();
    }

    // A quad over columns [left, right) of the window with its normal towards the viewer
    // (+z); the device's front faces are wound clockwise on the screen.
    static void DrawQuad(float left, float right, bool front)
    {
        GfxDevice& d = device();
        const float size = static_cast<float>(kSize);
        const float xs[4] = {left, left, right, right};
        const float ys[4] = {0.0f, size, size, 0.0f};
        d.ImmediateBegin(kPrimitiveQuads);
        for (int i = 0; i < 4; ++i)
        {
            const int corner = front ? i : 3 - i;
            d.ImmediateNormal(0.0f, 0.0f, 1.0f);
            d.ImmediateVertex(xs[corner], ys[corner], 0.0f);
        }
        d.ImmediateEnd();
    }

    static void ExpectPixel(int x, int y, const RGB& expected)
    {
        const std::array<int, 4> rgba = ReadPixelRGBA(x, y);
        for (int channel = 0; channel < 3; ++channel)
        {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y << " channel " << channel);
            EXPECT_NEAR(rgba[channel], ToByte(expected[static_cast<std::size_t>(channel)]), kTolerance);
        }
    }
};

TEST_P(MaterialGL, AMaterialWithoutAShaderDrawsGreyFrontsAndDarkRedBacks)
{
    // A white directional light travelling into the screen and a coloured scene ambient.
    const float ambient[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    device().SetAmbient(ambient);
    LightData light;
    light.type = kLightDirectional;
    light.position[2] = -1.0f;
    light.color = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    device().SetLight(0, light, false);
    device().EnableLight(0);

    Material* material = static_cast<Material*>(
        CreateObjectOfClass(Material::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_EQ(material->GetPassCount(), 2);
    const float half = kSize / 2.0f;
    for (int pass = 0; pass < 2; ++pass)
    {
        material->SetPass(pass);
        DrawQuad(0.0f, half, true);
        DrawQuad(half, kSize, false);
    }
    device().DisableLight(0);
    DestroySingleObject(material);

    // Fixed-function lighting with the light along the normal (and the half vector):
    // material ambient × scene ambient + material diffuse × light + material specular ×
    // light (specular power 0). The first pass is the grey material on front faces, the
    // second keeps its ambient and specular but has a dark red diffuse, on back faces.
    // The devices differ in the specular term of a pass without separate specular:
    // OpenGL's single-colour lighting sums it into the colour, Direct3D 9 turns
    // SPECULARENABLE on only for separate specular, so it adds none.
    const RGB greyDiffuse = {0.5f, 0.5f, 0.5f};
    const RGB redDiffuse = {0.5f, 0.0f, 0.0f};
    const float specular = IsD3D9PixelDevice() ? 0.0f : 0.1f;
    auto lit = [&](const RGB& diffuse) {
        RGB colour{};
        for (std::size_t c = 0; c < 3; ++c)
            colour[c] = 0.5f * ambient[c] + diffuse[c] + specular;
        return colour;
    };
    ExpectPixel(kSize / 4, kSize / 2, lit(greyDiffuse));
    ExpectPixel(3 * kSize / 4, kSize / 2, lit(redDiffuse));
}

// One channel of what a pass combines: the drawn colour s with alpha a, the cleared
// colour d, the stage's constant k with alpha ka, and the texture t.
struct Channel
{
    float s, a, d, k, ka, t;
};

TEST_P(MaterialGL, BlendAndCombineStatesGiveTheirEquationsColours)
{
    const RGB background = {0.2f, 0.4f, 0.8f};
    const RGB source = {0.6f, 0.3f, 0.1f};
    const RGB constant = {0.5f, 1.0f, 0.25f};
    const std::uint8_t texel[4] = {204, 153, 102, 255};
    const char* const kState = "Color (0.6, 0.3, 0.1, 0.25) ";
    const char* const kConstant = "ConstantColor (0.5, 1, 0.25, 0.75) ";
    using Equation = float (*)(const Channel& c);
    const struct
    {
        std::string state;
        Equation equation;
    } cases[] = {
        {"Blend One One", [](const Channel& c) { return c.s + c.d; }},
        {"Blend SrcAlpha OneMinusSrcAlpha", [](const Channel& c) { return c.s * c.a + c.d * (1 - c.a); }},
        {"Blend DstColor Zero", [](const Channel& c) { return c.s * c.d; }},
        {"Blend Zero OneMinusSrcColor", [](const Channel& c) { return c.d * (1 - c.s); }},
        {"SetTexture [_MainTex] { combine texture * primary }", [](const Channel& c) { return c.t * c.s; }},
        {"SetTexture [_MainTex] { combine texture + primary }", [](const Channel& c) { return c.t + c.s; }},
        {"SetTexture [_MainTex] { combine texture - primary }", [](const Channel& c) { return c.t - c.s; }},
        {std::string("SetTexture [_MainTex] { ") + kConstant + "combine primary * constant DOUBLE }",
         [](const Channel& c) { return 2 * c.s * c.k; }},
        {std::string("SetTexture [_MainTex] { ") + kConstant + "combine texture lerp(constant) primary }",
         [](const Channel& c) { return c.t * c.ka + c.s * (1 - c.ka); }},
    };
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32));
    for (int i = 0; i < 4; ++i)
        std::copy(texel, texel + 4, texture->GetRawImageData() + 4 * i);
    texture->UpdateImageData();
    const int mainTex = FastPropertyName("_MainTex").GetIndex();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        device().Clear(true, true, ColorRGBAf{background[0], background[1], background[2], 1.0f}, 1.0f);
        const std::string text = std::string(R"(Shader "Test/Equation" { SubShader { Pass { Lighting Off )") +
                                 kState + "ZTest Always Cull Off " + c.state + " } } }";
        Material* material = Material::CreateWithString(text, 0);
        ASSERT_NE(material, nullptr);
        Shader* shader = material->GetShader();
        EXPECT_NE(shader->GetParsedShader(), GetErrorShader());
        material->SetTexture(mainTex, texture);
        material->SetPass(0);
        DrawQuad(0.0f, kSize, true);
        RGB expected{};
        for (std::size_t channel = 0; channel < 3; ++channel)
            expected[channel] = c.equation(
                {source[channel], 0.25f, background[channel], constant[channel], 0.75f, texel[channel] / 255.0f});
        ExpectPixel(kSize / 2, kSize / 2, expected);
        DestroySingleObject(material);
        DestroySingleObject(shader);
    }
    device().DisableTextureUnit(0);
    DestroySingleObject(texture);
}

// A material parsed while the other kind of device was current, which is then destroyed
// with the combiners it made for the material's pass, draws its stages on the suite's
// device.
TEST_P(MaterialGL, APassMadeOnAnEarlierDeviceDrawsItsStagesOnTheNext)
{
    const PixelDevice earlier = GetParam() == PixelDevice::kOpenGL ? PixelDevice::kD3D9Reference : PixelDevice::kOpenGL;
    ASSERT_TRUE(UsePixelDevice(earlier));
    Material* material = Material::CreateWithString(
        R"(Shader "Test/Stage" { SubShader { Pass { Lighting Off Color (0.6, 0.3, 0.1, 1) ZTest Always Cull Off )"
        R"(SetTexture [_MainTex] { ConstantColor (0.5, 1, 0.25, 1) combine texture * constant DOUBLE } } } })",
        0);
    ASSERT_NE(material, nullptr);
    Shader* shader = material->GetShader();
    EXPECT_NE(shader->GetParsedShader(), GetErrorShader());

    ASSERT_TRUE(UsePixelDevice(GetParam()));
    ResetDrawingState(device(), kSize);
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32));
    const std::uint8_t texel[4] = {204, 153, 102, 255};
    for (int i = 0; i < 4; ++i)
        std::copy(texel, texel + 4, texture->GetRawImageData() + 4 * i);
    texture->UpdateImageData();
    material->SetTexture(FastPropertyName("_MainTex").GetIndex(), texture);

    device().Clear(true, true, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    material->SetPass(0);
    DrawQuad(0.0f, kSize, true);
    ExpectPixel(kSize / 2, kSize / 2, {2 * 0.8f * 0.5f, 2 * 0.6f * 1.0f, 2 * 0.4f * 0.25f});
    device().DisableTextureUnit(0);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    DestroySingleObject(texture);
}

INSTANTIATE_PIXEL_DEVICE_SUITE(MaterialGL);
} // namespace
