// The built-in shaders' Direct3D 9 programs: every one assembles without a message and is
// created on the reference device, and the camera depth passes' programs, run by the
// stand-in's interpreter, give their OpenGL twins' values.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::filesystem::path kBuiltinFolder = std::filesystem::path(CMAKE_SOURCE_FOLDER) / "Tools/DataWriter/BuiltinResources";

// A "d3d9" SubProgram of a file: its keywords as written, each followed by a space ("" for
// none), and its program text with includes expanded.
struct Direct3D9SubProgram
{
    std::string keywords;
    std::string text;
};

std::vector<Direct3D9SubProgram> Direct3D9SubPrograms(const std::filesystem::path& path)
{
    std::string text, error;
    EXPECT_TRUE(ReadShaderFileText(path.string(), text, error)) << error;
    std::vector<Direct3D9SubProgram> programs;
    for (std::size_t at = text.find("SubProgram \"d3d9\""); at != std::string::npos;
         at = text.find("SubProgram \"d3d9\"", at + 1))
    {
        const std::size_t vertex = text.find("\"vs_", at);
        const std::size_t pixel = text.find("\"ps_", at);
        const std::size_t start = std::min(vertex, pixel);
        if (start == std::string::npos)
        {
            ADD_FAILURE() << path << ": a SubProgram without a program text";
            break;
        }
        const std::size_t end = text.find('"', start + 1);
        Direct3D9SubProgram program;
        program.text = text.substr(start + 1, end - start - 1);
        const std::size_t keywords = text.find("Keywords {", at);
        if (keywords < start)
        {
            const std::size_t close = text.find('}', keywords);
            for (std::size_t word = text.find('"', keywords); word < close; word = text.find('"', word + 1))
            {
                const std::size_t wordEnd = text.find('"', word + 1);
                program.keywords += text.substr(word + 1, wordEnd - word - 1) + " ";
                word = wordEnd;
            }
        }
        programs.push_back(std::move(program));
    }
    return programs;
}

// The text of each "d3d9" SubProgram of the file, includes expanded, in order.
std::vector<std::string> Direct3D9Programs(const std::filesystem::path& path)
{
    std::vector<std::string> texts;
    for (Direct3D9SubProgram& program : Direct3D9SubPrograms(path))
        texts.push_back(std::move(program.text));
    return texts;
}

// The text of the SubProgram with exactly these keywords (as Direct3D9SubProgram writes them).
bool FindDirect3D9Program(const std::vector<Direct3D9SubProgram>& programs, const std::string& keywords,
                          std::string& text)
{
    for (const Direct3D9SubProgram& program : programs)
        if (program.keywords == keywords)
        {
            text = program.text;
            return true;
        }
    return false;
}

// The texts of the file's "d3d9" SubPrograms that receive no shadows (no "SHADOWS_" keyword).
std::vector<std::string> UnshadowedDirect3D9Programs(const std::filesystem::path& path)
{
    std::vector<std::string> texts;
    for (Direct3D9SubProgram& program : Direct3D9SubPrograms(path))
        if (program.keywords.find("SHADOWS_") == std::string::npos)
            texts.push_back(std::move(program.text));
    return texts;
}

ShaderAssembly Assemble(const std::string& text)
{
    return AssembleShaderText(text.c_str(), text.size(), false);
}

DecodedShader Decode(const ShaderAssembly& assembly)
{
    DecodedShader decoded;
    std::string error;
    EXPECT_TRUE(DecodeShaderTokens(assembly.tokens.data(), assembly.tokens.size(), decoded, error)) << error;
    return decoded;
}

// Rows of a perspective projection into Direct3D's clip space (z from 0 at the near plane
// to w at the far one) times a model-view that turns and moves the object away.
struct DepthScene
{
    float mvp[4][4];
    float modelviewInverseTranspose[4][4];
    float nearPlane = 0.5f, farPlane = 20.0f;

    DepthScene()
    {
        const float angle = 0.6f, c = std::cos(angle), s = std::sin(angle);
        // Model-view: a turn about y, then 6 units down -z (the camera looks down -z).
        const float modelview[4][4] = {{c, 0, s, 0.25f}, {0, 1, 0, -0.5f}, {-s, 0, c, -6.0f}, {0, 0, 0, 1}};
        const float f = 1.0f / std::tan(0.5f), aspect = 1.25f;
        const float q = farPlane / (nearPlane - farPlane);
        const float projection[4][4] = {{f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, q, q * nearPlane}, {0, 0, -1, 0}};
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
            {
                mvp[r][col] = 0;
                for (int k = 0; k < 4; ++k)
                    mvp[r][col] += projection[r][k] * modelview[k][col];
            }
        // A rotation's inverse transpose is itself; the translation does not reach normals.
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                modelviewInverseTranspose[r][col] = r < 3 && col < 3 ? modelview[r][col] : (r == col ? 1.0f : 0.0f);
    }

    void Clip(const float v[4], float out[4]) const
    {
        for (int r = 0; r < 4; ++r)
            out[r] = mvp[r][0] * v[0] + mvp[r][1] * v[1] + mvp[r][2] * v[2] + mvp[r][3] * v[3];
    }
};

const float kVertices[][4] = {{0, 0, 0, 1}, {1, 1, -1, 1}, {-1.5f, 0.5f, 2, 1}, {0.5f, -1, 3, 1}};
const float kNormals[][4] = {{0, 0, 1, 0}, {0.6f, 0.8f, 0, 0}, {-1, 0, 0, 0}, {0.48f, 0.6f, 0.64f, 0}};

float Row(const float row[4], const float v[4])
{
    return row[0] * v[0] + row[1] * v[1] + row[2] * v[2] + row[3] * v[3];
}

// A pixel light's values at vertex v from its light matrix (registers first to first + 3:
// the falloff matrix of "POINT", the cookie or light-space matrix of the others): the
// matrix's four products and the attenuation a point light gives, 1 / (1 + 100 |p - 0.5|²)
// for "POINT", 1 / (1 + q |p|²) for "POINT_COOKIE" (p the first three products), 1 otherwise.
struct LightAtVertex
{
    float products[4] = {};
    float attenuation = 1.0f;

    LightAtVertex(const std::string& keyword, const float (*constants)[4], int first, float q, const float v[4])
    {
        for (int c = 0; c < 4; ++c)
            products[c] = Row(constants[first + c], v);
        float falloff = 0, reach = 0;
        for (int c = 0; c < 3; ++c)
        {
            falloff += (products[c] - 0.5f) * (products[c] - 0.5f);
            reach += products[c] * products[c];
        }
        if (keyword == "POINT")
            attenuation = 1.0f / (1.0f + 100.0f * falloff);
        else if (keyword == "POINT_COOKIE")
            attenuation = 1.0f / (1.0f + q * reach);
    }
};

// The vertex program's position is the model-view-projection product (c0-c3) and its fog
// coordinate |row 2 of the model-view · v| (c6), as the fixed-function transform's.
void ExpectPositionAndFog(const ShaderRun& run, const DepthScene& scene, const float (*constants)[4], const float v[4])
{
    const float fog = std::fabs(Row(constants[6], v));
    EXPECT_NEAR(run.fog, fog, 1e-5f * std::max(1.0f, fog));
    float clip[4];
    scene.Clip(v, clip);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(run.position[c], clip[c], 1e-5f * std::max(1.0f, std::fabs(clip[c])));
}

// The pixel-light vertex programs' matrices: the scene's model-view-projection in c0-c3, a
// model-view in c4-c7, and two light matrices from register light on (four rows each).
void FillPixelLightVertexMatrices(const DepthScene& scene, float (*constants)[4], int light)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[4 + r][c] = 0.1f * static_cast<float>(r * 4 + c) - 0.7f;
            constants[light + r][c] = 0.05f * static_cast<float>((r + 1) * (c + 2)) - 0.3f;
            constants[light + 4 + r][c] = 0.2f * static_cast<float>(c - r) + 0.1f;
        }
}
// The alpha of the pixel-light tests' light textures: the cookie's as a function of its
// coordinates, the falloff's of its one coordinate.
float TestCookieAlpha(const float* t)
{
    return 0.5f + 0.25f * t[0] - 0.125f * t[1] + 0.0625f * t[2];
}

float TestFalloffAlpha(float u)
{
    return 0.9f - 0.3f * u;
}

// The attenuation a pixel-light pass applies for `keyword` on the test's light textures:
// the interpolated t1.w, for a spot the projected cookie times the falloff of t1.w instead,
// times the cookie at t5.xy for a directional cookie or at t5.xyz for a point cookie.
float ExpectedLightAttenuation(const std::string& keyword, float t1w, const float t5[4])
{
    if (keyword == "SPOT")
    {
        const float projected[4] = {t5[0] / t5[3], t5[1] / t5[3], 0.0f, 0.0f};
        return TestCookieAlpha(projected) * TestFalloffAlpha(t1w);
    }
    if (keyword == "DIRECTIONAL_COOKIE")
    {
        const float flat[4] = {t5[0], t5[1], 0.0f, 0.0f};
        return t1w * TestCookieAlpha(flat);
    }
    if (keyword == "POINT_COOKIE")
        return t1w * TestCookieAlpha(t5);
    return t1w;
}
} // namespace

TEST(BuiltinProgramsD3D9, EveryDirect3D9ProgramAssemblesAndIsCreatedOnTheReferenceDevice)
{
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    int programs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kBuiltinFolder))
    {
        if (entry.path().extension() != ".shader")
            continue;
        for (const std::string& text : Direct3D9Programs(entry.path()))
        {
            SCOPED_TRACE(entry.path().filename().string() + "\n" + text);
            const ShaderAssembly assembly = Assemble(text);
            ASSERT_TRUE(assembly.succeeded) << assembly.messages;
            EXPECT_EQ(assembly.messages, "");
            if (text.starts_with("vs_"))
            {
                IDirect3DVertexShader9* shader = nullptr;
                EXPECT_EQ(device->CreateVertexShader(assembly.tokens.data(), &shader), D3D_OK);
                if (shader != nullptr)
                    shader->Release();
            }
            else
            {
                IDirect3DPixelShader9* shader = nullptr;
                EXPECT_EQ(device->CreatePixelShader(assembly.tokens.data(), &shader), D3D_OK);
                if (shader != nullptr)
                    shader->Release();
            }
            ++programs;
        }
    }
    // At least the two camera depth passes' vertex and pixel programs.
    EXPECT_GE(programs, 4);
    EXPECT_EQ(device->GetRecorder().GetValidationErrors(), 0);
    device->Release();
}

// The depth texture's pass writes the window depth z / w of the pixel into every channel;
// the depth-normal pass writes the view-space normal mapped to 0..1 into red and green and
// the window depth d in two bytes: blue floor(255 d) / 255, alpha frac(255 d).
TEST(BuiltinProgramsD3D9, TheCameraDepthPassesWriteTheWindowDepthAndTheViewNormal)
{
    const DepthScene scene;
    const std::vector<std::string> depth = Direct3D9Programs(kBuiltinFolder / "CameraDepthTexture.shader");
    const std::vector<std::string> depthNormal = Direct3D9Programs(kBuiltinFolder / "CameraDepthNormalTexture.shader");
    ASSERT_EQ(depth.size(), 2u);
    ASSERT_EQ(depthNormal.size(), 2u);
    const DecodedShader depthVertex = Decode(Assemble(depth[0]));
    const DecodedShader depthPixel = Decode(Assemble(depth[1]));
    const DecodedShader normalVertex = Decode(Assemble(depthNormal[0]));
    const DecodedShader normalPixel = Decode(Assemble(depthNormal[1]));

    float constants[8][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[4 + r][c] = scene.modelviewInverseTranspose[r][c];
        }
    for (std::size_t i = 0; i < std::size(kVertices); ++i)
    {
        SCOPED_TRACE(i);
        float clip[4];
        scene.Clip(kVertices[i], clip);
        const float windowDepth = clip[2] / clip[3];
        ASSERT_GT(windowDepth, 0.0f);
        ASSERT_LT(windowDepth, 1.0f);

        // The depth texture's pass.
        ShaderRun vertex;
        std::copy(std::begin(kVertices[i]), std::end(kVertices[i]), vertex.inputs[0]);
        vertex.constantsF = constants;
        vertex.constantFCount = 4;
        ASSERT_TRUE(RunShader(depthVertex, vertex)) << vertex.error;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(vertex.position[c], clip[c], 1e-5f * std::max(1.0f, std::fabs(clip[c])));
        ShaderRun pixel;
        std::copy(std::begin(vertex.texcoords[0]), std::end(vertex.texcoords[0]), pixel.textureCoordinates[0]);
        ASSERT_TRUE(RunShader(depthPixel, pixel)) << pixel.error;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(pixel.colorOut[0][c], windowDepth, 1e-5f);

        // The depth-normal pass.
        ShaderRun normalRun;
        std::copy(std::begin(kVertices[i]), std::end(kVertices[i]), normalRun.inputs[0]);
        std::copy(std::begin(kNormals[i]), std::end(kNormals[i]), normalRun.inputs[1]);
        normalRun.constantsF = constants;
        normalRun.constantFCount = 8;
        ASSERT_TRUE(RunShader(normalVertex, normalRun)) << normalRun.error;
        ShaderRun normalPixelRun;
        for (int set = 0; set < 2; ++set)
            std::copy(std::begin(normalRun.texcoords[set]), std::end(normalRun.texcoords[set]),
                      normalPixelRun.textureCoordinates[set]);
        ASSERT_TRUE(RunShader(normalPixel, normalPixelRun)) << normalPixelRun.error;
        float viewNormal[3];
        for (int r = 0; r < 3; ++r)
            viewNormal[r] = scene.modelviewInverseTranspose[r][0] * kNormals[i][0] +
                            scene.modelviewInverseTranspose[r][1] * kNormals[i][1] +
                            scene.modelviewInverseTranspose[r][2] * kNormals[i][2];
        const float length = std::sqrt(viewNormal[0] * viewNormal[0] + viewNormal[1] * viewNormal[1] +
                                       viewNormal[2] * viewNormal[2]);
        EXPECT_NEAR(normalPixelRun.colorOut[0][0], viewNormal[0] / length * 0.5f + 0.5f, 1e-5f);
        EXPECT_NEAR(normalPixelRun.colorOut[0][1], viewNormal[1] / length * 0.5f + 0.5f, 1e-5f);
        const float scaled = windowDepth * 255.0f;
        EXPECT_NEAR(normalPixelRun.colorOut[0][2], std::floor(scaled) / 255.0f, 1e-5f);
        EXPECT_NEAR(normalPixelRun.colorOut[0][3], scaled - std::floor(scaled), 1e-3f);
    }
}

// The fast diffuse shader's pixel-light pass, for each light keyword: the light's colour
// times max(N·L, 0), L the normalised direction towards the light in object space, times
// the keyword's attenuation at the vertices (a point light 1 / (1 + 100 |f - 0.5|²), f the
// falloff matrix's xyz; a cube cookie 1 / (1 + q |c|²), c the light-space position), the
// light textures' coordinates (a spot light's cookie and falloff products, a directional
// cookie's xy, a cube cookie's direction; the middle of the texture otherwise), the first
// texture coordinate as it comes and the fog coordinate |row 2 of the model-view · v|.
TEST(BuiltinProgramsD3D9, TheFastDiffusePixelLightProgramsGiveTheirOpenGLTwinsValues)
{
    std::vector<std::string> programs;
    for (std::string& text : Direct3D9Programs(kBuiltinFolder / "Normal-DiffuseFast.shader"))
        if (text.rfind("vs_", 0) == 0)
            programs.push_back(std::move(text));
    const char* const keywords[] = {"", "POINT", "SPOT", "DIRECTIONAL_COOKIE", "POINT_COOKIE"};
    ASSERT_EQ(programs.size(), std::size(keywords));

    const DepthScene scene;
    float constants[20][4] = {};
    FillPixelLightVertexMatrices(scene, constants, 10);
    const float lightColor[4] = {0.9f, 0.6f, 0.3f, 0.8f};
    std::copy(std::begin(lightColor), std::end(lightColor), constants[9]);
    constants[18][0] = 1.0f, constants[18][2] = 0.35f;
    const float centre[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const auto row = [&](int reg, const float v[4]) {
        return constants[reg][0] * v[0] + constants[reg][1] * v[1] + constants[reg][2] * v[2] +
               constants[reg][3] * v[3];
    };

    // A point light (w 1) and a directional one (w 0, position the direction).
    const float lights[2][4] = {{2.0f, 3.0f, -1.0f, 1.0f}, {0.3f, 0.9f, 0.3f, 0.0f}};
    for (std::size_t k = 0; k < std::size(keywords); ++k)
    {
        const DecodedShader shader = Decode(Assemble(programs[k]));
        const std::string keyword = keywords[k];
        for (const auto& light : lights)
        {
            std::copy(std::begin(light), std::end(light), constants[8]);
            for (std::size_t i = 0; i < std::size(kVertices); ++i)
            {
                SCOPED_TRACE(keyword + " light w " + std::to_string(light[3]) + " vertex " + std::to_string(i));
                const float* v = kVertices[i];
                const float* n = kNormals[i];
                const float uv[4] = {0.25f * static_cast<float>(i), 0.75f, 0.0f, 1.0f};
                ShaderRun run;
                std::copy(v, v + 4, run.inputs[0]);
                std::copy(n, n + 4, run.inputs[1]);
                std::copy(std::begin(uv), std::end(uv), run.inputs[2]);
                run.constantsF = constants;
                run.constantFCount = 20;
                ASSERT_TRUE(RunShader(shader, run)) << run.error;

                float toLight[3];
                for (int c = 0; c < 3; ++c)
                    toLight[c] = light[c] - v[c] * light[3];
                const float length =
                    std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
                float lambert = std::max((n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]) / length, 0.0f);
                float t1[4], t2[4];
                std::copy(std::begin(centre), std::end(centre), t1);
                std::copy(std::begin(centre), std::end(centre), t2);
                const LightAtVertex lit(keyword, constants, 10, constants[18][2], v);
                lambert *= lit.attenuation;
                if (keyword == "SPOT")
                {
                    std::copy(std::begin(lit.products), std::end(lit.products), t1);
                    t2[0] = row(14, v), t2[1] = row(15, v), t2[2] = 1.0f, t2[3] = 1.0f;
                }
                else if (keyword == "DIRECTIONAL_COOKIE")
                {
                    t1[0] = lit.products[0], t1[1] = lit.products[1];
                }
                else if (keyword == "POINT_COOKIE")
                {
                    std::copy(lit.products, lit.products + 3, t1);
                    t1[3] = 1.0f;
                }
                const auto near = [](float actual, float expected) {
                    EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
                };
                for (int c = 0; c < 3; ++c)
                    near(run.colors[0][c], lightColor[c] * lambert);
                near(run.colors[0][3], lightColor[3]);
                for (int c = 0; c < 4; ++c)
                {
                    near(run.texcoords[0][c], uv[c]);
                    near(run.texcoords[1][c], t1[c]);
                    near(run.texcoords[2][c], t2[c]);
                }
                ExpectPositionAndFog(run, scene, constants, v);
            }
        }
    }
}

// The fast diffuse shader's pixel-light pass on Direct3D 9 draws its texture stages'
// colour with a pixel program: the main texture times the vertex colour, the colour (not
// the alpha) times the cookie's alpha at texture coordinate 1 and the falloff texture's
// alpha at texture coordinate 2. The 2D cookie's coordinates are divided by their w at each
// pixel (a spot light's projection); a cube cookie (POINT_COOKIE) reads the direction.
TEST(BuiltinProgramsD3D9, TheFastDiffusePixelProgramsGiveTheTextureStagesColourWithTheCookieProjected)
{
    std::vector<Direct3D9SubProgram> programs;
    for (Direct3D9SubProgram& program : Direct3D9SubPrograms(kBuiltinFolder / "Normal-DiffuseFast.shader"))
        if (program.text.rfind("ps_", 0) == 0)
            programs.push_back(std::move(program));
    ASSERT_EQ(programs.size(), 2u);
    // Textures whose values tell their coordinates apart.
    const auto main = [](const float* c, float out[4]) {
        out[0] = 0.2f + 0.5f * c[0], out[1] = 0.3f + 0.4f * c[1], out[2] = 0.9f - 0.3f * c[0], out[3] = 0.6f + 0.2f * c[1];
    };
    const auto cookie = [](const float* c, bool cube) {
        return std::clamp(0.5f + 0.3f * c[0] - 0.2f * c[1] + (cube ? 0.1f * c[2] : 0.0f), 0.0f, 1.0f);
    };
    const auto falloff = [](const float* c) { return std::clamp(0.9f - 0.6f * c[0], 0.0f, 1.0f); };
    const struct
    {
        float colour[4], t0[4], t1[4], t2[4];
    } pixels[] = {
        {{0.8f, 0.5f, 0.3f, 0.9f}, {0.1f, 0.7f, 0, 1}, {0.6f, 0.9f, 0.4f, 2.0f}, {0.25f, 0.5f, 1, 1}},
        {{0.2f, 0.9f, 0.6f, 0.4f}, {0.8f, 0.2f, 0, 1}, {-0.3f, 0.5f, -0.7f, 0.5f}, {0.75f, 0.5f, 1, 1}},
        {{1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0, 1}, {1.2f, -0.4f, 0.9f, 1.6f}, {0.1f, 0.5f, 1, 1}},
    };
    for (const Direct3D9SubProgram& program : programs)
    {
        const bool cube = program.keywords.find("POINT_COOKIE") != std::string::npos;
        const DecodedShader shader = Decode(Assemble(program.text));
        for (std::size_t p = 0; p < std::size(pixels); ++p)
        {
            SCOPED_TRACE("keywords \"" + program.keywords + "\" pixel " + std::to_string(p));
            const auto& pixel = pixels[p];
            ShaderRun run;
            std::copy(std::begin(pixel.colour), std::end(pixel.colour), run.inputs[0]);
            std::copy(std::begin(pixel.t0), std::end(pixel.t0), run.textureCoordinates[0]);
            std::copy(std::begin(pixel.t1), std::end(pixel.t1), run.textureCoordinates[1]);
            std::copy(std::begin(pixel.t2), std::end(pixel.t2), run.textureCoordinates[2]);
            run.sampler = [&](int unit, const float coordinates[4], float, float out[4]) {
                if (unit == 0)
                    return main(coordinates, out);
                out[0] = out[1] = out[2] = 1.0f;
                out[3] = unit == 1 ? cookie(coordinates, cube) : falloff(coordinates);
            };
            ASSERT_TRUE(RunShader(shader, run)) << run.error;

            float texel[4];
            main(pixel.t0, texel);
            float at[3];
            for (int c = 0; c < 3; ++c)
                at[c] = cube ? pixel.t1[c] : pixel.t1[c] / pixel.t1[3];
            const float light = cookie(at, cube) * falloff(pixel.t2);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(run.colorOut[0][c], texel[c] * pixel.colour[c] * light, 1e-5f) << "channel " << c;
            EXPECT_NEAR(run.colorOut[0][3], texel[3] * pixel.colour[3], 1e-5f);
        }
    }
}

// The reflective shaders' vertex program: texture coordinate 0 the eye-to-vertex direction
// I = v - e reflected about the unit normal N, I - 2 (N·I) N, turned by the object-to-world
// matrix (w 1); texture coordinate 1 the main texture's scaled and offset coordinates
// (z 0, w 1); the fog coordinate |row 2 of the model-view · v|.
TEST(BuiltinProgramsD3D9, TheReflectionVertexProgramGivesItsOpenGLTwinsValues)
{
    const std::vector<std::string> programs = Direct3D9Programs(kBuiltinFolder / "Programs/ReflectVertex.program");
    ASSERT_EQ(programs.size(), 1u);
    const DecodedShader shader = Decode(Assemble(programs[0]));
    const DepthScene scene;
    float constants[14][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[4 + r][c] = 0.1f * static_cast<float>(r * 4 + c) - 0.7f;
            constants[10 + r][c] = 0.15f * static_cast<float>((r + 2) * (c + 1)) - 0.5f;
        }
    const float eye[4] = {0.5f, 2.0f, -4.0f, 1.0f};
    const float scaleOffset[4] = {2.0f, 0.5f, 0.25f, -0.125f};
    std::copy(std::begin(eye), std::end(eye), constants[8]);
    std::copy(std::begin(scaleOffset), std::end(scaleOffset), constants[9]);
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    for (std::size_t i = 0; i < std::size(kVertices); ++i)
    {
        SCOPED_TRACE(i);
        const float* v = kVertices[i];
        // A normal of length 2: the program normalises it.
        const float n[4] = {2 * kNormals[i][0], 2 * kNormals[i][1], 2 * kNormals[i][2], 0};
        const float uv[4] = {0.3f * static_cast<float>(i), -0.4f, 0.0f, 1.0f};
        ShaderRun run;
        std::copy(v, v + 4, run.inputs[0]);
        std::copy(n, n + 4, run.inputs[1]);
        std::copy(std::begin(uv), std::end(uv), run.inputs[2]);
        run.constantsF = constants;
        run.constantFCount = 14;
        ASSERT_TRUE(RunShader(shader, run)) << run.error;

        float incident[3], unit[3];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        float dot = 0;
        for (int c = 0; c < 3; ++c)
        {
            incident[c] = v[c] - eye[c];
            unit[c] = n[c] / length;
            dot += unit[c] * incident[c];
        }
        float reflected[3];
        for (int c = 0; c < 3; ++c)
            reflected[c] = incident[c] - 2.0f * dot * unit[c];
        for (int r = 0; r < 3; ++r)
            near(run.texcoords[0][r], constants[10 + r][0] * reflected[0] + constants[10 + r][1] * reflected[1] +
                                          constants[10 + r][2] * reflected[2]);
        near(run.texcoords[0][3], 1.0f);
        near(run.texcoords[1][0], uv[0] * scaleOffset[0] + scaleOffset[2]);
        near(run.texcoords[1][1], uv[1] * scaleOffset[1] + scaleOffset[3]);
        near(run.texcoords[1][2], 0.0f);
        near(run.texcoords[1][3], 1.0f);
        ExpectPositionAndFog(run, scene, constants, v);
    }
}

// The pixel-light passes' vertex stages, for each light keyword: texture coordinate 0 the
// main texture's scaled and offset coordinates (c10), 1 the vector towards the light
// (L - v L.w) with the keyword's attenuation in w (1; a point light 1 / (1 + 100 |f - 0.5|²),
// f the falloff matrix's xyz; a spot light row 0 of the falloff matrix; a cube cookie
// 1 / (1 + q |c|²)), 2 the vector towards the eye, 3 the normal, 5 the light textures'
// coordinates (a spot light's four cookie products, a directional cookie's xy, a cube
// cookie's c); the fog coordinate |row 2 of the model-view · v| and the
// model-view-projection position. The detail pass adds the detail texture's coordinates in
// 4 (c21); the normal-mapped pass has the light and eye vectors in tangent space (tangent,
// binormal (N × T) T.w, normal) and the normal map's coordinates (c21) in 3.
TEST(BuiltinProgramsD3D9, ThePixelLightVertexProgramsGiveTheirOpenGLTwinsValues)
{
    const DepthScene scene;
    float constants[22][4] = {};
    FillPixelLightVertexMatrices(scene, constants, 11);
    const float eye[4] = {0.5f, 2.0f, -4.0f, 1.0f};
    const float scaleOffset[4] = {2.0f, 0.5f, 0.25f, -0.125f};
    const float secondScaleOffset[4] = {-1.5f, 3.0f, 0.5f, 0.75f};
    std::copy(std::begin(eye), std::end(eye), constants[9]);
    std::copy(std::begin(scaleOffset), std::end(scaleOffset), constants[10]);
    std::copy(std::begin(secondScaleOffset), std::end(secondScaleOffset), constants[21]);
    constants[19][0] = 1.0f, constants[19][2] = 0.35f;
    const auto row = [&](int reg, const float v[4]) {
        return constants[reg][0] * v[0] + constants[reg][1] * v[1] + constants[reg][2] * v[2] +
               constants[reg][3] * v[3];
    };
    const auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    const float tangents[][4] = {{1, 0, 0, 1}, {0.8f, -0.6f, 0, -1}, {0, 1, 0, 1}, {0.6f, 0, -0.8f, -1}};
    const float lights[2][4] = {{2.0f, 3.0f, -1.0f, 1.0f}, {0.3f, 0.9f, 0.3f, 0.0f}};
    const char* const keywords[] = {"", "POINT", "SPOT", "DIRECTIONAL_COOKIE", "POINT_COOKIE"};
    // The terrain's light pass passes the terrain's own coordinates in t0.xy and the distance
    // from the eye (|model-view · v|, c4-c6) in t0.z, and no eye vector.
    enum Kind { kPlain, kDetail, kBumped, kSplat };
    const struct
    {
        const char* file;
        Kind kind;
    } programs[] = {{"Programs/PixelLightVertex.program", kPlain},
                    {"Programs/PixelLightDetailVertex.program", kDetail},
                    {"Programs/PixelLightBumpedVertex.program", kBumped},
                    {"Programs/SplatPixelLight.program", kSplat}};
    for (const auto& program : programs)
    {
        std::vector<std::string> texts = UnshadowedDirect3D9Programs(kBuiltinFolder / program.file);
        std::erase_if(texts, [](const std::string& text) { return !text.starts_with("vs_"); });
        ASSERT_EQ(texts.size(), std::size(keywords)) << program.file;
        for (std::size_t k = 0; k < std::size(keywords); ++k)
        {
            const DecodedShader shader = Decode(Assemble(texts[k]));
            const std::string keyword = keywords[k];
            for (const auto& light : lights)
            {
                std::copy(std::begin(light), std::end(light), constants[8]);
                for (std::size_t i = 0; i < std::size(kVertices); ++i)
                {
                    SCOPED_TRACE(std::string(program.file) + " " + keyword + " light w " +
                                 std::to_string(light[3]) + " vertex " + std::to_string(i));
                    const float* v = kVertices[i];
                    const float* n = kNormals[i];
                    const float* t = tangents[i];
                    const float uv[4] = {0.25f * static_cast<float>(i), 0.75f, 0.0f, 1.0f};
                    ShaderRun run;
                    std::copy(v, v + 4, run.inputs[0]);
                    std::copy(n, n + 4, run.inputs[1]);
                    std::copy(std::begin(uv), std::end(uv), run.inputs[2]);
                    std::copy(t, t + 4, run.inputs[3]);
                    run.constantsF = constants;
                    run.constantFCount = 22;
                    ASSERT_TRUE(RunShader(shader, run)) << run.error;

                    if (program.kind == kSplat)
                    {
                        const float eyeSpace[3] = {row(4, v), row(5, v), row(6, v)};
                        near(run.texcoords[0][0], uv[0]);
                        near(run.texcoords[0][1], uv[1]);
                        near(run.texcoords[0][2], std::sqrt(dot(eyeSpace, eyeSpace)));
                    }
                    else
                    {
                        near(run.texcoords[0][0], uv[0] * scaleOffset[0] + scaleOffset[2]);
                        near(run.texcoords[0][1], uv[1] * scaleOffset[1] + scaleOffset[3]);
                    }
                    float toLight[3], toEye[3];
                    for (int c = 0; c < 3; ++c)
                    {
                        toLight[c] = light[c] - v[c] * light[3];
                        toEye[c] = eye[c] - v[c];
                    }
                    if (program.kind == kBumped)
                    {
                        const float binormal[3] = {(n[1] * t[2] - n[2] * t[1]) * t[3], (n[2] * t[0] - n[0] * t[2]) * t[3],
                                                   (n[0] * t[1] - n[1] * t[0]) * t[3]};
                        const float* frame[3] = {t, binormal, n};
                        for (int c = 0; c < 3; ++c)
                        {
                            near(run.texcoords[1][c], dot(frame[c], toLight));
                            near(run.texcoords[2][c], dot(frame[c], toEye));
                        }
                        near(run.texcoords[3][0], uv[0] * secondScaleOffset[0] + secondScaleOffset[2]);
                        near(run.texcoords[3][1], uv[1] * secondScaleOffset[1] + secondScaleOffset[3]);
                    }
                    else
                    {
                        for (int c = 0; c < 3; ++c)
                        {
                            near(run.texcoords[1][c], toLight[c]);
                            if (program.kind != kSplat)
                                near(run.texcoords[2][c], toEye[c]);
                            near(run.texcoords[3][c], n[c]);
                        }
                    }
                    if (program.kind == kDetail)
                    {
                        near(run.texcoords[4][0], uv[0] * secondScaleOffset[0] + secondScaleOffset[2]);
                        near(run.texcoords[4][1], uv[1] * secondScaleOffset[1] + secondScaleOffset[3]);
                    }
                    const LightAtVertex lit(keyword, constants, 11, constants[19][2], v);
                    float attenuation = lit.attenuation;
                    if (keyword == "SPOT")
                    {
                        for (int c = 0; c < 4; ++c)
                            near(run.texcoords[5][c], lit.products[c]);
                        attenuation = row(15, v);
                    }
                    else if (keyword == "DIRECTIONAL_COOKIE" || keyword == "POINT_COOKIE")
                    {
                        for (int c = 0; c < (keyword == "POINT_COOKIE" ? 3 : 2); ++c)
                            near(run.texcoords[5][c], lit.products[c]);
                    }
                    near(run.texcoords[1][3], attenuation);
                    ExpectPositionAndFog(run, scene, constants, v);
                }
            }
        }
    }
}

// The pixel-light passes' fragment stages, for each light keyword: the lit colour times the
// keyword's attenuation: t1.w; the spot cookie's alpha projected through t5 (xy / w) times
// the falloff ramp's alpha at t1.w; the directional cookie's alpha at t5.xy times t1.w; the
// cube cookie's alpha towards t5.xyz times t1.w. The lit colour, with L = normalize(t1.xyz),
// N = normalize(t3), E = normalize(t2), H = normalize(E + L), A the main texture at t0, S
// the second texture:
// - diffuse: A.rgb c0.rgb saturate(N·L), alpha A.a c4.a;
// - specular: that plus c1.rgb saturate(N·H)^(128 c2.x) A.a where N·L > 0;
// - decal: A.rgb laid under S at t0 by S.a, lit as diffuse, alpha A.a;
// - detail: A.rgb times 2 S.rgb at t4, lit as diffuse, alpha A.a;
// - normal-mapped: N = normalize(2 S.rgb - 1), S at t3, lit as diffuse or specular;
// - parallax: the main texture and S read at t0 + o and t3 + o, o = E.xy / (E.z + 0.42) h,
//   h = c3.x (P.a - 0.5), P the height map at t3; then as normal-mapped.
// The samplers answer formulas of their coordinates, so a wrong coordinate or sampler shows.
TEST(BuiltinProgramsD3D9, ThePixelLightFragmentProgramsGiveTheirOpenGLTwinsValues)
{
    const auto mainTexture = [](const float* t, float out[4]) {
        out[0] = 0.2f + 0.5f * t[0], out[1] = 0.3f + 0.4f * t[1], out[2] = 0.6f, out[3] = 0.7f + 0.2f * t[0];
    };
    const auto secondTexture = [](const float* t, float out[4]) {
        out[0] = 0.9f - 0.3f * t[1], out[1] = 0.1f + 0.2f * t[0], out[2] = 0.5f + 0.25f * t[0],
        out[3] = 0.25f + 0.5f * t[1];
    };
    const auto heightAlpha = [](const float* t) { return 0.3f + 0.4f * t[0] + 0.2f * t[1]; };
    const auto length = [](const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    const auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };

    float constants[5][4] = {};
    const float lightColor[4] = {0.9f, 0.6f, 0.3f, 0.8f};
    const float specularColor[4] = {0.5f, 0.7f, 0.2f, 1.0f};
    const float surfaceColor[4] = {0.4f, 0.5f, 0.6f, 0.75f};
    const float parallax = 0.08f;
    std::copy(std::begin(lightColor), std::end(lightColor), constants[0]);
    std::copy(std::begin(specularColor), std::end(specularColor), constants[1]);
    constants[2][0] = 0.078125f; // A shininess of 10 after the scale by 128.
    constants[3][0] = parallax;
    std::copy(std::begin(surfaceColor), std::end(surfaceColor), constants[4]);

    // Texture coordinates 0 to 5 of a few pixels: lit at an angle, lit head-on with
    // unnormalised vectors, facing away (no light).
    struct Pixel
    {
        float t0[4], t1[4], t2[4], t3[4], t4[4], t5[4];
    };
    const Pixel pixels[] = {
        {{0.25f, 0.5f, 0, 1}, {1.0f, 2.0f, 0.5f, 0.8f}, {0.5f, 1.0f, 1.0f, 0}, {0.0f, 1.0f, 0.0f, 0}, {0.3f, 0.9f, 0, 0},
         {0.3f, 0.6f, -0.2f, 2.0f}},
        {{0.75f, 0.1f, 0, 1}, {0.0f, 0.0f, 3.0f, 0.35f}, {0.0f, 0.2f, 2.0f, 0}, {0.0f, 0.0f, 0.5f, 0}, {0.6f, 0.2f, 0, 0},
         {-0.4f, 0.2f, 0.7f, 0.5f}},
        {{0.5f, 0.9f, 0, 1}, {-1.0f, 0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 0}, {1.0f, 0.2f, 0.0f, 0}, {0.1f, 0.4f, 0, 0},
         {0.1f, 0.1f, 0.1f, 1.0f}},
        // Facing away from the light but towards the half vector: no highlight either.
        {{0.1f, 0.3f, 0, 1}, {0.0f, -0.2f, 1.0f, 0.6f}, {0.0f, 1.0f, 0.1f, 0}, {0.0f, 1.0f, 0.0f, 0}, {0.8f, 0.5f, 0, 0},
         {0.2f, -0.3f, 0.4f, 1.5f}},
    };
    enum Surface { kDiffuse, kDecal, kDetail, kBumped, kParallax };
    const struct
    {
        const char* file;
        Surface surface;
        bool specular;
        int lightUnit;
    } programs[] = {{"Programs/PixelDiffuse.program", kDiffuse, false, 1},
                    {"Programs/PixelSpecular.program", kDiffuse, true, 1},
                    {"Programs/PixelDecalDiffuse.program", kDecal, false, 2},
                    {"Programs/PixelDiffuseDetail.program", kDetail, false, 2},
                    {"Programs/PixelBumpedDiffuse.program", kBumped, false, 2},
                    {"Programs/PixelBumpedSpecular.program", kBumped, true, 2},
                    {"Programs/PixelParallaxDiffuse.program", kParallax, false, 3},
                    {"Programs/PixelParallaxSpecular.program", kParallax, true, 3}};
    const char* const keywords[] = {"", "SPOT", "DIRECTIONAL_COOKIE", "POINT_COOKIE"};
    for (const auto& program : programs)
    {
        const std::vector<std::string> texts = UnshadowedDirect3D9Programs(kBuiltinFolder / program.file);
        ASSERT_EQ(texts.size(), std::size(keywords)) << program.file;
        // The cookie is a cube map for "POINT_COOKIE" (its fetch reads xyz), a 2D texture
        // otherwise (its fetch reads xy).
        bool cubeCookie = false;
        const ShaderSamplerFunction sampler = [&](int unit, const float coordinates[4], float, float out[4]) {
            if (unit == 0)
                return mainTexture(coordinates, out);
            if (unit == 1 && unit < program.lightUnit)
                return secondTexture(coordinates, out);
            out[0] = out[1] = out[2] = 1.0f;
            if (unit < program.lightUnit)
            {
                out[3] = heightAlpha(coordinates);
                return;
            }
            const float read[4] = {coordinates[0], coordinates[1], cubeCookie ? coordinates[2] : 0.0f, 0.0f};
            out[3] = unit == program.lightUnit ? TestCookieAlpha(read) : TestFalloffAlpha(read[0]);
        };
        for (std::size_t k = 0; k < std::size(keywords); ++k)
        {
            const DecodedShader shader = Decode(Assemble(texts[k]));
            const std::string keyword = keywords[k];
            cubeCookie = keyword == "POINT_COOKIE";
            for (std::size_t p = 0; p < std::size(pixels); ++p)
            {
                SCOPED_TRACE(std::string(program.file) + " " + keyword + " pixel " + std::to_string(p));
                const Pixel& pixel = pixels[p];
                ShaderRun run;
                const float* const coordinates[] = {pixel.t0, pixel.t1, pixel.t2, pixel.t3, pixel.t4, pixel.t5};
                for (int set = 0; set < 6; ++set)
                    std::copy(coordinates[set], coordinates[set] + 4, run.textureCoordinates[set]);
                run.constantsF = constants;
                run.constantFCount = 5;
                run.sampler = sampler;
                ASSERT_TRUE(RunShader(shader, run)) << run.error;

                float toEye[3], toLight[3], normal[3], half[3];
                for (int c = 0; c < 3; ++c)
                {
                    toEye[c] = pixel.t2[c] / length(pixel.t2);
                    toLight[c] = pixel.t1[c] / length(pixel.t1);
                    normal[c] = pixel.t3[c] / length(pixel.t3);
                }
                float mainAt[2] = {pixel.t0[0], pixel.t0[1]}, bumpAt[2] = {pixel.t3[0], pixel.t3[1]};
                if (program.surface == kParallax)
                {
                    const float h = parallax * (heightAlpha(pixel.t3) - 0.5f);
                    for (int c = 0; c < 2; ++c)
                    {
                        const float offset = toEye[c] / (toEye[2] + 0.42f) * h;
                        mainAt[c] += offset;
                        bumpAt[c] += offset;
                    }
                }
                float albedo[4], second[4];
                mainTexture(mainAt, albedo);
                float alpha = albedo[3] * surfaceColor[3];
                if (program.surface == kDecal)
                {
                    secondTexture(pixel.t0, second);
                    for (int c = 0; c < 3; ++c)
                        albedo[c] = second[3] * second[c] + (1.0f - second[3]) * albedo[c];
                    alpha = albedo[3];
                }
                else if (program.surface == kDetail)
                {
                    secondTexture(pixel.t4, second);
                    for (int c = 0; c < 3; ++c)
                        albedo[c] *= 2.0f * second[c];
                    alpha = albedo[3];
                }
                else if (program.surface == kBumped || program.surface == kParallax)
                {
                    secondTexture(bumpAt, second);
                    for (int c = 0; c < 3; ++c)
                        normal[c] = 2.0f * second[c] - 1.0f;
                    const float normalLength = length(normal);
                    for (float& c : normal)
                        c /= normalLength;
                }
                for (int c = 0; c < 3; ++c)
                    half[c] = toEye[c] + toLight[c];
                const float halfLength = length(half);
                for (float& c : half)
                    c /= halfLength;
                const float cosine = dot(normal, toLight);
                float lit[3];
                for (int c = 0; c < 3; ++c)
                    lit[c] = albedo[c] * lightColor[c] * std::clamp(cosine, 0.0f, 1.0f);
                if (program.specular && cosine > 0.0f)
                {
                    const float highlight =
                        std::pow(std::clamp(dot(normal, half), 0.0f, 1.0f), 128.0f * constants[2][0]) * albedo[3];
                    for (int c = 0; c < 3; ++c)
                        lit[c] += specularColor[c] * highlight;
                }

                const float attenuation = ExpectedLightAttenuation(keyword, pixel.t1[3], pixel.t5);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(run.colorOut[0][c], lit[c] * attenuation, 1e-5f);
                EXPECT_NEAR(run.colorOut[0][3], alpha, 1e-5f);
            }
        }
    }
}

// The normal-mapped reflection pass. Vertex stage: texture coordinates 0 and 1 the main
// texture's and the normal map's scaled and offset coordinates, 2 to 4 the rows of the
// tangent-to-world matrix (columns M T, M B, M N with B = (N × T) T.w, M the object-to-world
// matrix's 3 × 3), 5 the eye-to-vertex direction M (v - e). Fragment stage: the normal map's
// tangent-space normal 2 S - 1 through those rows, normalised, reflects the normalised
// eye-to-vertex direction (I - 2 (N·I) N) into the cube map; its colour times _ReflectColor
// (c0) times the main texture's alpha, alpha the main texture's.
TEST(BuiltinProgramsD3D9, TheNormalMappedReflectionProgramsGiveTheirOpenGLTwinsValues)
{
    const std::vector<std::string> vertexTexts = Direct3D9Programs(kBuiltinFolder / "Programs/ReflectBumpedVertex.program");
    const std::vector<std::string> pixelTexts = Direct3D9Programs(kBuiltinFolder / "Programs/ReflectBumped.program");
    ASSERT_EQ(vertexTexts.size(), 1u);
    ASSERT_EQ(pixelTexts.size(), 1u);
    const DecodedShader vertexShader = Decode(Assemble(vertexTexts[0]));
    const DecodedShader pixelShader = Decode(Assemble(pixelTexts[0]));
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    const auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto normalise = [&](float* v) {
        const float length = std::sqrt(dot(v, v));
        for (int c = 0; c < 3; ++c)
            v[c] /= length;
    };

    const DepthScene scene;
    float constants[15][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[4 + r][c] = 0.1f * static_cast<float>(r * 4 + c) - 0.7f;
            constants[11 + r][c] = 0.15f * static_cast<float>((r + 2) * (c + 1)) - 0.5f;
        }
    const float eye[4] = {0.5f, 2.0f, -4.0f, 1.0f};
    const float mainScaleOffset[4] = {2.0f, 0.5f, 0.25f, -0.125f};
    const float bumpScaleOffset[4] = {-1.5f, 3.0f, 0.5f, 0.75f};
    std::copy(std::begin(eye), std::end(eye), constants[8]);
    std::copy(std::begin(mainScaleOffset), std::end(mainScaleOffset), constants[9]);
    std::copy(std::begin(bumpScaleOffset), std::end(bumpScaleOffset), constants[10]);

    const float reflectColor[4] = {0.8f, 0.6f, 0.9f, 1.0f};
    const float pixelConstants[1][4] = {{reflectColor[0], reflectColor[1], reflectColor[2], reflectColor[3]}};
    const auto mainTexture = [](const float* t, float out[4]) {
        out[0] = 0.2f + 0.5f * t[0], out[1] = 0.3f, out[2] = 0.6f, out[3] = 0.6f + 0.1f * t[1];
    };
    const auto bumpTexture = [](const float* t, float out[4]) {
        out[0] = 0.5f + 0.1f * t[0], out[1] = 0.6f - 0.05f * t[1], out[2] = 0.9f, out[3] = 1.0f;
    };
    const auto cubeTexture = [](const float* t, float out[4]) {
        out[0] = 0.5f + 0.2f * t[0], out[1] = 0.4f - 0.1f * t[1], out[2] = 0.3f + 0.25f * t[2], out[3] = 1.0f;
    };
    const ShaderSamplerFunction sampler = [&](int unit, const float coordinates[4], float, float out[4]) {
        if (unit == 0)
            mainTexture(coordinates, out);
        else if (unit == 1)
            bumpTexture(coordinates, out);
        else
            cubeTexture(coordinates, out);
    };

    const float tangents[][4] = {{1, 0, 0, 1}, {0.8f, -0.6f, 0, -1}, {0, 1, 0, 1}, {0.6f, 0, -0.8f, -1}};
    for (std::size_t i = 0; i < std::size(kVertices); ++i)
    {
        SCOPED_TRACE(i);
        const float* v = kVertices[i];
        const float* n = kNormals[i];
        const float* t = tangents[i];
        const float uv[4] = {0.3f * static_cast<float>(i), -0.4f, 0.0f, 1.0f};
        ShaderRun vertex;
        std::copy(v, v + 4, vertex.inputs[0]);
        std::copy(n, n + 4, vertex.inputs[1]);
        std::copy(std::begin(uv), std::end(uv), vertex.inputs[2]);
        std::copy(t, t + 4, vertex.inputs[3]);
        vertex.constantsF = constants;
        vertex.constantFCount = 15;
        ASSERT_TRUE(RunShader(vertexShader, vertex)) << vertex.error;

        const float binormal[3] = {(n[1] * t[2] - n[2] * t[1]) * t[3], (n[2] * t[0] - n[0] * t[2]) * t[3],
                                   (n[0] * t[1] - n[1] * t[0]) * t[3]};
        const float incident[3] = {v[0] - eye[0], v[1] - eye[1], v[2] - eye[2]};
        for (int r = 0; r < 3; ++r)
        {
            near(vertex.texcoords[2 + r][0], dot(constants[11 + r], t));
            near(vertex.texcoords[2 + r][1], dot(constants[11 + r], binormal));
            near(vertex.texcoords[2 + r][2], dot(constants[11 + r], n));
            near(vertex.texcoords[5][r], dot(constants[11 + r], incident));
        }
        near(vertex.texcoords[0][0], uv[0] * mainScaleOffset[0] + mainScaleOffset[2]);
        near(vertex.texcoords[0][1], uv[1] * mainScaleOffset[1] + mainScaleOffset[3]);
        near(vertex.texcoords[1][0], uv[0] * bumpScaleOffset[0] + bumpScaleOffset[2]);
        near(vertex.texcoords[1][1], uv[1] * bumpScaleOffset[1] + bumpScaleOffset[3]);
        ExpectPositionAndFog(vertex, scene, constants, v);

        // The fragment stage on this vertex's coordinates.
        ShaderRun pixel;
        for (int set = 0; set < 6; ++set)
            std::copy(std::begin(vertex.texcoords[set]), std::end(vertex.texcoords[set]), pixel.textureCoordinates[set]);
        pixel.constantsF = pixelConstants;
        pixel.constantFCount = 1;
        pixel.sampler = sampler;
        ASSERT_TRUE(RunShader(pixelShader, pixel)) << pixel.error;
        float albedo[4], bump[4], cube[4];
        mainTexture(vertex.texcoords[0], albedo);
        bumpTexture(vertex.texcoords[1], bump);
        const float tangentNormal[3] = {2 * bump[0] - 1, 2 * bump[1] - 1, 2 * bump[2] - 1};
        float normal[3], direction[3], reflected[3];
        for (int r = 0; r < 3; ++r)
        {
            normal[r] = dot(vertex.texcoords[2 + r], tangentNormal);
            direction[r] = vertex.texcoords[5][r];
        }
        normalise(normal);
        normalise(direction);
        const float along = dot(normal, direction);
        for (int c = 0; c < 3; ++c)
            reflected[c] = direction[c] - 2.0f * along * normal[c];
        cubeTexture(reflected, cube);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel.colorOut[0][c], cube[c] * reflectColor[c] * albedo[3], 1e-5f);
        EXPECT_NEAR(pixel.colorOut[0][3], albedo[3], 1e-5f);
    }
}

// The shadow caster pass. Spot and directional lights: the position is the
// model-view-projection product of v pushed by bias.xyz × bias.w (_LightDirectionBias), and
// the colour the window depth z / w of that position. Point lights ("SHADOWS_CUBE"): the
// texture coordinate is M v - l (M the object-to-world matrix, l _LightPositionRange) with
// the bias distance in w, and the colour packs d = min((|c| + bias) range⁻¹, 0.999) as
// frac(d (1, 255, 255², 255³)) each less the next channel's / 255 (alpha kept).
TEST(BuiltinProgramsD3D9, TheShadowCasterProgramsGiveTheirOpenGLTwinsValues)
{
    const std::vector<std::string> texts = Direct3D9Programs(kBuiltinFolder / "Programs/ShadowCasterPass.program");
    ASSERT_EQ(texts.size(), 4u);
    const DecodedShader vertex = Decode(Assemble(texts[0]));
    const DecodedShader cubeVertex = Decode(Assemble(texts[1]));
    const DecodedShader pixel = Decode(Assemble(texts[2]));
    const DecodedShader cubePixel = Decode(Assemble(texts[3]));
    const DepthScene scene;
    float constants[10][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[5 + r][c] = 0.15f * static_cast<float>((r + 2) * (c + 1)) - 0.5f;
        }
    const float bias[4] = {0.3f, -0.4f, 0.5f, 0.05f};
    const float lightPositionRange[4] = {1.5f, -0.5f, 2.0f, 0.125f};
    std::copy(std::begin(bias), std::end(bias), constants[4]);
    std::copy(std::begin(lightPositionRange), std::end(lightPositionRange), constants[9]);
    const float cubePixelConstants[1][4] = {
        {lightPositionRange[0], lightPositionRange[1], lightPositionRange[2], lightPositionRange[3]}};
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    for (std::size_t i = 0; i < std::size(kVertices); ++i)
    {
        SCOPED_TRACE(i);
        const float* v = kVertices[i];
        ShaderRun run;
        std::copy(v, v + 4, run.inputs[0]);
        run.constantsF = constants;
        run.constantFCount = 10;
        ASSERT_TRUE(RunShader(vertex, run)) << run.error;
        const float pushed[4] = {v[0] + bias[0] * bias[3], v[1] + bias[1] * bias[3], v[2] + bias[2] * bias[3], v[3]};
        float clip[4];
        scene.Clip(pushed, clip);
        for (int c = 0; c < 4; ++c)
            near(run.position[c], clip[c]);
        ShaderRun depth;
        std::copy(std::begin(run.texcoords[0]), std::end(run.texcoords[0]), depth.textureCoordinates[0]);
        ASSERT_TRUE(RunShader(pixel, depth)) << depth.error;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(depth.colorOut[0][c], clip[2] / clip[3], 1e-5f);

        ShaderRun cube;
        std::copy(v, v + 4, cube.inputs[0]);
        cube.constantsF = constants;
        cube.constantFCount = 10;
        ASSERT_TRUE(RunShader(cubeVertex, cube)) << cube.error;
        scene.Clip(v, clip);
        for (int c = 0; c < 4; ++c)
            near(cube.position[c], clip[c]);
        float fromLight[3];
        for (int r = 0; r < 3; ++r)
        {
            fromLight[r] = constants[5 + r][0] * v[0] + constants[5 + r][1] * v[1] + constants[5 + r][2] * v[2] +
                           constants[5 + r][3] * v[3] - lightPositionRange[r];
            near(cube.texcoords[0][r], fromLight[r]);
        }
        near(cube.texcoords[0][3], bias[3]);
        ShaderRun packed;
        std::copy(std::begin(cube.texcoords[0]), std::end(cube.texcoords[0]), packed.textureCoordinates[0]);
        packed.constantsF = cubePixelConstants;
        packed.constantFCount = 1;
        ASSERT_TRUE(RunShader(cubePixel, packed)) << packed.error;
        const double reach = std::min(
            (std::sqrt(double(fromLight[0]) * fromLight[0] + double(fromLight[1]) * fromLight[1] +
                       double(fromLight[2]) * fromLight[2]) + bias[3]) * lightPositionRange[3],
            0.999);
        double channels[4];
        const double scales[4] = {1.0, 255.0, 65025.0, 16581375.0};
        for (int c = 0; c < 4; ++c)
            channels[c] = reach * scales[c] - std::floor(reach * scales[c]);
        const double expected[4] = {channels[0] - channels[1] / 255.0, channels[1] - channels[2] / 255.0,
                                    channels[2] - channels[3] / 255.0, channels[3]};
        // Float rounding of d × 255² and d × 255³ (as on any float device) leaves the two low
        // channels loose; the high two and the distance they decode to are tight.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(packed.colorOut[0][c], expected[c], 1e-4) << c;
        const double decoded = packed.colorOut[0][0] + packed.colorOut[0][1] / 255.0 + packed.colorOut[0][2] / 65025.0;
        EXPECT_NEAR(decoded, reach, 1e-6);
    }
}

// The shadow collector pass. Vertex stage: the world position w = M v goes through each
// cascade's _World2Shadow matrix (rows 0-2) into texture coordinates 0 to 3; texture
// coordinate 4's x is the view-space z. Fragment stage: the view depth -z picks the cascades
// whose [near, far) split holds it, the shadow map (stored depth) is read at the weighted
// coordinates, s = 1 where the stored depth is not nearer than the coordinate's z, and the
// colour is lerp(max(s, strength term), 1, saturate(depth data.z + data.w)).
TEST(BuiltinProgramsD3D9, TheShadowCollectorProgramsGiveTheirOpenGLTwinsValues)
{
    const std::vector<std::string> texts = Direct3D9Programs(kBuiltinFolder / "Programs/ShadowCollectorPass.program");
    ASSERT_EQ(texts.size(), 2u);
    const DecodedShader vertex = Decode(Assemble(texts[0]));
    const DecodedShader pixel = Decode(Assemble(texts[1]));
    const DepthScene scene;
    float constants[28][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[4 + r][c] = 0.1f * static_cast<float>(r * 4 + c) - 0.7f;
            constants[8 + r][c] = r == 3 ? (c == 3 ? 1.0f : 0.0f) : 0.15f * static_cast<float>((r + 2) * (c + 1)) - 0.5f;
            for (int cascade = 0; cascade < 4; ++cascade)
                constants[12 + 4 * cascade + r][c] =
                    0.05f * static_cast<float>((r + 1) * (c + 1 + cascade)) - 0.1f * static_cast<float>(cascade);
        }
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    const auto row4 = [](const float* row, const float* v) {
        return row[0] * v[0] + row[1] * v[1] + row[2] * v[2] + row[3] * v[3];
    };
    const auto stored = [](const float* t) { return 0.5f + 2.0f * t[0] - 1.5f * t[1]; };
    // Splits: cascade k holds view depths [1.5 k, 1.5 k + 1.5); the fade starts at 5.
    const float pixelConstants[3][4] = {{0.0f, 1.5f, 3.0f, 4.5f}, {1.5f, 3.0f, 4.5f, 6.0f}, {0.3f, 0.0f, 0.1f, -0.5f}};
    for (std::size_t i = 0; i < std::size(kVertices); ++i)
    {
        SCOPED_TRACE(i);
        const float* v = kVertices[i];
        ShaderRun run;
        std::copy(v, v + 4, run.inputs[0]);
        run.constantsF = constants;
        run.constantFCount = 28;
        ASSERT_TRUE(RunShader(vertex, run)) << run.error;
        float world[4];
        for (int r = 0; r < 4; ++r)
            world[r] = row4(constants[8 + r], v);
        for (int cascade = 0; cascade < 4; ++cascade)
            for (int r = 0; r < 3; ++r)
                near(run.texcoords[cascade][r], row4(constants[12 + 4 * cascade + r], world));
        near(run.texcoords[4][0], row4(constants[6], v));
        float clip[4];
        scene.Clip(v, clip);
        for (int c = 0; c < 4; ++c)
            near(run.position[c], clip[c]);

        // The fragment stage on these coordinates, and with the view depth moved into each
        // cascade and past the last, so that every split and the fade are crossed.
        for (const float viewZ : {run.texcoords[4][0], -0.5f, -2.0f, -3.5f, -5.5f, -7.0f})
        {
            SCOPED_TRACE(viewZ);
            ShaderRun collect;
            for (int set = 0; set < 4; ++set)
                std::copy(std::begin(run.texcoords[set]), std::end(run.texcoords[set]),
                          collect.textureCoordinates[set]);
            collect.textureCoordinates[4][0] = viewZ;
            collect.constantsF = pixelConstants;
            collect.constantFCount = 3;
            collect.sampler = [&](int, const float coordinates[4], float, float out[4]) {
                out[0] = out[1] = out[2] = out[3] = stored(coordinates);
            };
            ASSERT_TRUE(RunShader(pixel, collect)) << collect.error;
            const float depth = -viewZ;
            float coord[3] = {};
            for (int cascade = 0; cascade < 4; ++cascade)
            {
                const float weight =
                    depth >= pixelConstants[0][cascade] && depth < pixelConstants[1][cascade] ? 1.0f : 0.0f;
                for (int c = 0; c < 3; ++c)
                    coord[c] += run.texcoords[cascade][c] * weight;
            }
            float lit = stored(coord) >= coord[2] ? 1.0f : 0.0f;
            lit = std::max(lit, pixelConstants[2][0]);
            const float fade = std::clamp(depth * pixelConstants[2][2] + pixelConstants[2][3], 0.0f, 1.0f);
            lit = fade + (1.0f - fade) * lit;
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(collect.colorOut[0][c], lit, 1e-5f);
        }
    }
}

// The soft shadows' blur: the mean of eight taps of the collected texture at the quad's
// texture coordinate plus _BlurOffsets0-7 (the vertex program passes the coordinate on and
// transforms the position by the model-view-projection product).
TEST(BuiltinProgramsD3D9, TheShadowBlurProgramsAverageTheirEightTaps)
{
    const std::vector<std::string> texts = Direct3D9Programs(kBuiltinFolder / "Shadow-ScreenBlur.shader");
    ASSERT_EQ(texts.size(), 2u);
    const DecodedShader vertex = Decode(Assemble(texts[0]));
    const DecodedShader pixel = Decode(Assemble(texts[1]));
    const DepthScene scene;
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    const float offsets[8][4] = {{0.01f, 0.02f, 0, 0},  {-0.03f, 0.01f, 0, 0}, {0.02f, -0.04f, 0, 0},
                                 {-0.01f, -0.01f, 0, 0}, {0.05f, 0.0f, 0, 0},  {0.0f, 0.05f, 0, 0},
                                 {-0.05f, 0.02f, 0, 0}, {0.03f, -0.03f, 0, 0}};
    const auto collected = [](const float* t, float out[4]) {
        out[0] = 0.2f + 0.6f * t[0], out[1] = 0.9f - 0.5f * t[1], out[2] = t[0] * t[1], out[3] = 0.5f + 0.25f * t[0];
    };
    const float corners[][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0.25f, 0.75f, 0, 1}, {0.6f, 0.3f, 0, 1}};
    for (const auto& corner : corners)
    {
        SCOPED_TRACE(corner[0] + corner[1] * 10);
        ShaderRun run;
        std::copy(std::begin(corner), std::end(corner), run.inputs[0]);
        std::copy(std::begin(corner), std::end(corner), run.inputs[1]);
        run.constantsF = scene.mvp;
        run.constantFCount = 4;
        ASSERT_TRUE(RunShader(vertex, run)) << run.error;
        float clip[4];
        scene.Clip(corner, clip);
        for (int c = 0; c < 4; ++c)
        {
            near(run.position[c], clip[c]);
            near(run.texcoords[0][c], corner[c]);
        }
        ShaderRun blur;
        std::copy(std::begin(run.texcoords[0]), std::end(run.texcoords[0]), blur.textureCoordinates[0]);
        blur.constantsF = offsets;
        blur.constantFCount = 8;
        blur.sampler = [&](int, const float coordinates[4], float, float out[4]) { collected(coordinates, out); };
        ASSERT_TRUE(RunShader(pixel, blur)) << blur.error;
        float mean[4] = {};
        for (const auto& offset : offsets)
        {
            const float at[2] = {corner[0] + offset[0], corner[1] + offset[1]};
            float tap[4];
            collected(at, tap);
            for (int c = 0; c < 4; ++c)
                mean[c] += tap[c] / 8.0f;
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(blur.colorOut[0][c], mean[c], 1e-5f);
    }
}

// The shadow-receiving pixel-light vertex stage, for each shadow keyword: the unshadowed
// variant's attenuation (t1.w; the spot light's t5 and t1.w; the point light's falloff) plus,
// with M the object-to-world matrix (c22-c25):
// - "SHADOWS_NATIVE", "SPOT" "SHADOWS_NATIVE": t6 = S M v (S _World2Shadow, c26-c29);
// - "POINT" "SHADOWS_CUBE": t6.xyz = M v - l (l _LightPositionRange, c26);
// - all three: t4.x the view-space z, row 2 of the model-view · v;
// - "SHADOWS_SCREEN": t6 = ((x + w) / 2 + w h.x, (y + w) / 2 - w h.y, z, w) of the clip
//   position, h the collected texture's half texel (_ShadowOffsets3, c26).
TEST(BuiltinProgramsD3D9, TheShadowReceivingPixelLightVertexProgramsGiveTheirOpenGLTwinsValues)
{
    const DepthScene scene;
    float constants[30][4] = {};
    FillPixelLightVertexMatrices(scene, constants, 11);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[22 + r][c] = 0.15f * static_cast<float>((r + 2) * (c + 1)) - 0.5f;
            constants[26 + r][c] = 0.125f * static_cast<float>(r - 2 * c) + (r == c ? 1.0f : 0.0f);
        }
    const float light[4] = {2.0f, 3.0f, -1.0f, 1.0f};
    const float eye[4] = {0.5f, 2.0f, -4.0f, 1.0f};
    const float scaleOffset[4] = {2.0f, 0.5f, 0.25f, -0.125f};
    std::copy(std::begin(light), std::end(light), constants[8]);
    std::copy(std::begin(eye), std::end(eye), constants[9]);
    std::copy(std::begin(scaleOffset), std::end(scaleOffset), constants[10]);
    const auto near = [](float actual, float expected) {
        EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected)));
    };
    const std::vector<Direct3D9SubProgram> programs =
        Direct3D9SubPrograms(kBuiltinFolder / "Programs/PixelLightVertex.program");
    const char* const keywords[] = {"SHADOWS_NATIVE ", "SPOT SHADOWS_NATIVE ", "SHADOWS_SCREEN ",
                                    "POINT SHADOWS_CUBE "};
    for (const char* keyword : keywords)
    {
        const std::string keys = keyword;
        std::string text;
        ASSERT_TRUE(FindDirect3D9Program(programs, keys, text)) << keys;
        const DecodedShader shader = Decode(Assemble(text));
        for (std::size_t i = 0; i < std::size(kVertices); ++i)
        {
            SCOPED_TRACE(keys + "vertex " + std::to_string(i));
            const float* v = kVertices[i];
            ShaderRun run;
            std::copy(v, v + 4, run.inputs[0]);
            std::copy(kNormals[i], kNormals[i] + 4, run.inputs[1]);
            run.constantsF = constants;
            run.constantFCount = 30;
            ASSERT_TRUE(RunShader(shader, run)) << run.error;
            ExpectPositionAndFog(run, scene, constants, v);
            for (int c = 0; c < 3; ++c)
                near(run.texcoords[1][c], light[c] - v[c] * light[3]);

            const LightAtVertex lit(keys.rfind("POINT", 0) == 0 ? "POINT" : "", constants, 11, 0.0f, v);
            float world[4];
            for (int r = 0; r < 4; ++r)
                world[r] = Row(constants[22 + r], v);
            if (keys == "SPOT SHADOWS_NATIVE ")
            {
                for (int c = 0; c < 4; ++c)
                    near(run.texcoords[5][c], lit.products[c]);
                near(run.texcoords[1][3], Row(constants[15], v));
            }
            else
                near(run.texcoords[1][3], lit.attenuation);
            if (keys == "SHADOWS_SCREEN ")
            {
                float clip[4];
                scene.Clip(v, clip);
                near(run.texcoords[6][0], 0.5f * (clip[0] + clip[3]) + clip[3] * constants[26][0]);
                near(run.texcoords[6][1], 0.5f * (clip[1] + clip[3]) - clip[3] * constants[26][1]);
                near(run.texcoords[6][2], clip[2]);
                near(run.texcoords[6][3], clip[3]);
                continue;
            }
            if (keys == "POINT SHADOWS_CUBE ")
                for (int c = 0; c < 3; ++c)
                    near(run.texcoords[6][c], world[c] - constants[26][c]);
            else
                for (int r = 0; r < 4; ++r)
                    near(run.texcoords[6][r], Row(constants[26 + r], world));
            near(run.texcoords[4][0], Row(constants[6], v));
        }
    }
}

// The screen-space shadow read against its OpenGL twin, which samples the collected
// rectangle texture at the fragment's window position: the centre of the texel under the
// pixel. Direct3D 9 rasterises at whole window coordinates (pixel (i, j), rows from the top,
// at x/w = 2i/W - 1, y/w = 1 - 2j/H); the collected texture, drawn through the inverted
// projection, holds the bottom row first, so row j lies H - 1 - j rows into it. With
// _ShadowOffsets3 as the light sets it for a W × H collected texture, t6.xy / t6.w must be
// that texel's centre ((i + 0.5) / W, (H - j - 0.5) / H) for any w, and move one texel per
// pixel between centres.
TEST(BuiltinProgramsD3D9, TheScreenShadowReadSamplesTheCollectedTexelCentreUnderEachPixel)
{
    const std::vector<Direct3D9SubProgram> programs =
        Direct3D9SubPrograms(kBuiltinFolder / "Programs/PixelLightVertex.program");
    std::string text;
    ASSERT_TRUE(FindDirect3D9Program(programs, "SHADOWS_SCREEN ", text));
    const DecodedShader shader = Decode(Assemble(text));
    struct Screen
    {
        int width, height;
    };
    const Screen screens[] = {{64, 48}, {320, 240}, {1, 1}, {1023, 767}};
    // Pixels as fractions of the screen (first, middle, last row and column) and clip w.
    const float places[][2] = {{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}, {0.3f, 0.9f}};
    const float ws[] = {1.0f, 0.35f, 7.5f};
    for (const Screen& screen : screens)
    {
        float constants[27][4] = {};
        // The clip position is the vertex itself.
        for (int r = 0; r < 4; ++r)
            constants[r][r] = 1.0f;
        constants[26][0] = 0.5f / static_cast<float>(screen.width);
        constants[26][1] = 0.5f / static_cast<float>(screen.height);
        for (const auto& place : places)
            for (const float w : ws)
            {
                const int i = static_cast<int>(place[0] * static_cast<float>(screen.width - 1));
                const int j = static_cast<int>(place[1] * static_cast<float>(screen.height - 1));
                SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + " pixel " +
                             std::to_string(i) + "," + std::to_string(j) + " w " + std::to_string(w));
                const double x = 2.0 * i / screen.width - 1.0, y = 1.0 - 2.0 * j / screen.height;
                ShaderRun run;
                const float vertex[4] = {static_cast<float>(x * w), static_cast<float>(y * w), 0.25f * w, w};
                std::copy(vertex, vertex + 4, run.inputs[0]);
                run.inputs[1][2] = 1.0f;
                run.constantsF = constants;
                run.constantFCount = 27;
                ASSERT_TRUE(RunShader(shader, run)) << run.error;
                const double u = run.texcoords[6][0] / run.texcoords[6][3];
                const double v = run.texcoords[6][1] / run.texcoords[6][3];
                EXPECT_NEAR(u * screen.width, i + 0.5, 1e-3);
                EXPECT_NEAR(v * screen.height, screen.height - j - 0.5, 1e-3);
            }
    }
}

namespace
{
// The point lights' shadow caster's packing of a distance d in [0, 1) into four channels.
void PackDistance(double d, float out[4])
{
    const double scales[4] = {1.0, 255.0, 65025.0, 16581375.0};
    double channels[4];
    for (int c = 0; c < 4; ++c)
        channels[c] = d * scales[c] - std::floor(d * scales[c]);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(channels[c] - channels[c + 1] / 255.0);
    out[3] = static_cast<float>(channels[3]);
}
} // namespace

// The shadow-receiving diffuse pixel-light fragment stage: the unshadowed variant's colour
// A.rgb c0.rgb saturate(N·L) (A the main texture at t0, N = normalize(t3), L = normalize(t1))
// times the keyword's attenuation times the shadow term. Shadow maps here store depth 0.9
// right of u = 0.5 and 0.2 left of it (cube maps: 0.6 towards +x, 0.2 towards -x, packed as
// the caster packs them); a tap gives s = 1 where the stored value is not below the
// fragment's (t6.z / t6.w; cube maps |t6| times _LightPositionRange.w), and the term is
// lerp(max(s, c5.x), 1, saturate(-t4.x c5.z + c5.w)), s the mean of four taps offset by
// c6-c9 for "SHADOWS_PCF4". "SHADOWS_SCREEN" multiplies by the collected term, read at
// t6.xy / t6.w. The pixels: lit, shadowed, on the edge (half of the four taps shadowed),
// and shadowed but faded halfway and fully back to lit.
TEST(BuiltinProgramsD3D9, TheShadowReceivingPixelLightFragmentProgramsGiveTheirOpenGLTwinsValues)
{
    const auto mainTexture = [](const float* t, float out[4]) {
        out[0] = 0.2f + 0.5f * t[0], out[1] = 0.3f + 0.4f * t[1], out[2] = 0.6f, out[3] = 0.7f + 0.2f * t[0];
    };
    const auto storedDepth = [](const float* t) { return t[0] >= 0.5f ? 0.9f : 0.2f; };
    const auto storedDistance = [](const float* t) { return t[0] >= 0.0f ? 0.6 : 0.2; };
    const auto screenTerm = [](const float* t) { return 0.25f + 0.5f * t[0] + 0.125f * t[1]; };
    const auto cookieAlpha = [](const float* t) { return 0.5f + 0.25f * t[0] - 0.125f * t[1]; };
    const auto falloffAlpha = [](float u) { return 0.9f - 0.3f * u; };
    const auto length = [](const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };

    float constants[10][4] = {};
    const float lightColor[4] = {0.9f, 0.6f, 0.3f, 0.8f};
    const float surfaceColor[4] = {0.4f, 0.5f, 0.6f, 0.75f};
    // 1 - strength 0.3; the fade reaches 1 at view depth 20 and 0 at depth 15.
    const float shadowData[4] = {0.3f, 0.0f, 0.2f, -3.0f};
    const float offsets[4][4] = {{-0.01f, -0.01f, 0, 0}, {0.01f, -0.01f, 0, 0}, {-0.01f, 0.01f, 0, 0}, {0.01f, 0.01f, 0, 0}};
    std::copy(std::begin(lightColor), std::end(lightColor), constants[0]);
    std::copy(std::begin(surfaceColor), std::end(surfaceColor), constants[4]);
    std::copy(std::begin(shadowData), std::end(shadowData), constants[5]);
    float cubeConstants[10][4];
    std::copy(&constants[0][0], &constants[0][0] + 40, &cubeConstants[0][0]);
    for (int r = 0; r < 4; ++r)
        std::copy(std::begin(offsets[r]), std::end(offsets[r]), constants[6 + r]);
    const float lightPositionRange[4] = {1.0f, 2.0f, 3.0f, 0.25f};
    std::copy(std::begin(lightPositionRange), std::end(lightPositionRange), cubeConstants[6]);

    struct Pixel
    {
        float t0[4], t1[4], t3[4], t4[4], t5[4], t6[4];
    };
    // t6 / w, z 0.5: u 0.8 (lit; not divided, z 1 would be shadowed), u 0.4 (shadowed; not
    // divided, u 0.8 would be lit), u 0.5 (two taps of four shadowed), then u -0.2, shadowed,
    // at view depths 17.5 and 25 (faded halfway and fully). Towards t6 the cube map's stored
    // distance is lit for the first three (|t6| / 4 at most 0.39 against 0.6) and shadowed for
    // the last two (0.31 against 0.2).
    const Pixel pixels[] = {
        {{0.25f, 0.5f, 0, 1}, {1.0f, 2.0f, 0.5f, 0.8f}, {0.0f, 1.0f, 0.0f, 0}, {-4.0f, 0, 0, 0}, {0.3f, 0.6f, -0.2f, 2.0f},
         {1.6f, 0.8f, 1.0f, 2.0f}},
        {{0.75f, 0.1f, 0, 1}, {0.0f, 0.0f, 3.0f, 0.35f}, {0.0f, 0.0f, 0.5f, 0}, {-2.0f, 0, 0, 0}, {-0.4f, 0.2f, 0.7f, 0.5f},
         {0.8f, 0.6f, 1.0f, 2.0f}},
        {{0.5f, 0.9f, 0, 1}, {0.5f, 1.0f, 1.0f, 1.0f}, {0.2f, 1.0f, 0.3f, 0}, {-8.0f, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 1.0f},
         {1.0f, 0.6f, 1.0f, 2.0f}},
        {{0.1f, 0.3f, 0, 1}, {0.0f, 0.2f, 1.0f, 0.6f}, {0.0f, 0.5f, 1.0f, 0}, {-17.5f, 0, 0, 0}, {0.2f, -0.3f, 0.4f, 1.5f},
         {-0.4f, -0.6f, 1.0f, 2.0f}},
        {{0.6f, 0.2f, 0, 1}, {1.0f, 0.0f, 1.0f, 0.9f}, {1.0f, 0.0f, 1.0f, 0}, {-25.0f, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1.0f},
         {-0.4f, 0.2f, 1.0f, 2.0f}},
    };
    const std::vector<Direct3D9SubProgram> programs =
        Direct3D9SubPrograms(kBuiltinFolder / "Programs/PixelDiffuse.program");
    const char* const keywords[] = {"SHADOWS_NATIVE ", "SPOT SHADOWS_NATIVE ", "SHADOWS_NATIVE SHADOWS_PCF4 ",
                                    "SHADOWS_SCREEN ", "POINT SHADOWS_CUBE "};
    for (const char* keyword : keywords)
    {
        const std::string keys = keyword;
        std::string text;
        ASSERT_TRUE(FindDirect3D9Program(programs, keys, text)) << keys;
        const DecodedShader shader = Decode(Assemble(text));
        const bool spot = keys == "SPOT SHADOWS_NATIVE ", cube = keys == "POINT SHADOWS_CUBE ",
                   screen = keys == "SHADOWS_SCREEN ", pcf = keys == "SHADOWS_NATIVE SHADOWS_PCF4 ";
        const int shadowUnit = spot ? 3 : 1;
        const ShaderSamplerFunction sampler = [&](int unit, const float coordinates[4], float, float out[4]) {
            if (unit == 0)
                return mainTexture(coordinates, out);
            out[0] = out[1] = out[2] = out[3] = 1.0f;
            if (unit == shadowUnit)
            {
                if (cube)
                    return PackDistance(storedDistance(coordinates), out);
                out[0] = screen ? screenTerm(coordinates) : storedDepth(coordinates);
                return;
            }
            out[3] = unit == 1 ? cookieAlpha(coordinates) : falloffAlpha(coordinates[0]);
        };
        for (std::size_t p = 0; p < std::size(pixels); ++p)
        {
            SCOPED_TRACE(keys + "pixel " + std::to_string(p));
            const Pixel& pixel = pixels[p];
            ShaderRun run;
            const float* const coordinates[] = {pixel.t0, pixel.t1, nullptr, pixel.t3, pixel.t4, pixel.t5, pixel.t6};
            for (int set = 0; set < 7; ++set)
                if (coordinates[set] != nullptr)
                    std::copy(coordinates[set], coordinates[set] + 4, run.textureCoordinates[set]);
            run.constantsF = cube ? cubeConstants : constants;
            run.constantFCount = 10;
            run.sampler = sampler;
            ASSERT_TRUE(RunShader(shader, run)) << run.error;

            float albedo[4];
            mainTexture(pixel.t0, albedo);
            float cosine = 0.0f;
            for (int c = 0; c < 3; ++c)
                cosine += pixel.t1[c] / length(pixel.t1) * pixel.t3[c] / length(pixel.t3);
            float attenuation = pixel.t1[3];
            if (spot)
            {
                const float projected[2] = {pixel.t5[0] / pixel.t5[3], pixel.t5[1] / pixel.t5[3]};
                attenuation = cookieAlpha(projected) * falloffAlpha(pixel.t1[3]);
            }
            const float coord[3] = {pixel.t6[0] / pixel.t6[3], pixel.t6[1] / pixel.t6[3], pixel.t6[2] / pixel.t6[3]};
            float term;
            if (screen)
                term = screenTerm(coord);
            else
            {
                float s;
                if (cube)
                    s = storedDistance(pixel.t6) >= length(pixel.t6) * lightPositionRange[3] ? 1.0f : 0.0f;
                else if (pcf)
                {
                    s = 0.0f;
                    for (const auto& offset : offsets)
                    {
                        const float tap[2] = {coord[0] + offset[0], coord[1] + offset[1]};
                        s += storedDepth(tap) >= coord[2] ? 0.25f : 0.0f;
                    }
                }
                else
                    s = storedDepth(coord) >= coord[2] ? 1.0f : 0.0f;
                const float fade = std::clamp(-pixel.t4[0] * shadowData[2] + shadowData[3], 0.0f, 1.0f);
                term = fade + (1.0f - fade) * std::max(s, shadowData[0]);
            }
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(run.colorOut[0][c],
                            albedo[c] * lightColor[c] * std::clamp(cosine, 0.0f, 1.0f) * attenuation * term, 1e-5f);
            EXPECT_NEAR(run.colorOut[0][3], albedo[3] * surfaceColor[3], 1e-5f);
        }
    }
}

// The demo's projector decal (Demo/Splat): the vertex stage passes the position through
// glstate_matrix_mvp (c0-c3), the projector's coordinates _Projector · v (c4-c7) in t0 and
// the clip distance _ProjectorClip row 0 · v (c8) in t1.x; the fragment stage gives
// _TintColor (c0) where u = t0.x / t0.w, v = t0.y / t0.w and t1.x all lie in 0 to 1, ends
// included as the OpenGL twin's SGE tests include them, and 0 elsewhere.
TEST(BuiltinProgramsD3D9, TheDemoDecalProgramsGiveTheirOpenGLTwinsValues)
{
    const std::vector<std::string> texts =
        Direct3D9Programs(std::filesystem::path(CMAKE_SOURCE_FOLDER) / "Demo/Shaders/Splat.shader");
    ASSERT_EQ(texts.size(), 2u);
    const ShaderAssembly vertexCode = Assemble(texts[0]), pixelCode = Assemble(texts[1]);
    ASSERT_TRUE(vertexCode.succeeded && vertexCode.messages.empty()) << vertexCode.messages;
    ASSERT_TRUE(pixelCode.succeeded && pixelCode.messages.empty()) << pixelCode.messages;

    const DepthScene scene;
    float constants[9][4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            constants[r][c] = scene.mvp[r][c];
            constants[4 + r][c] = 0.2f * static_cast<float>(r + 1) - 0.1f * static_cast<float>(c) + (r == c ? 0.5f : 0.0f);
        }
    const float clipRow[4] = {0.05f, -0.1f, 0.2f, 0.4f};
    std::copy(std::begin(clipRow), std::end(clipRow), constants[8]);
    const DecodedShader vertex = Decode(vertexCode);
    for (const auto& v : kVertices)
    {
        ShaderRun run;
        std::copy(v, v + 4, run.inputs[0]);
        run.constantsF = constants;
        run.constantFCount = 9;
        ASSERT_TRUE(RunShader(vertex, run)) << run.error;
        float clip[4];
        scene.Clip(v, clip);
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(run.position[c], clip[c], 1e-5f * std::max(1.0f, std::fabs(clip[c])));
            EXPECT_NEAR(run.texcoords[0][c], Row(constants[4 + c], v), 1e-5f);
        }
        EXPECT_NEAR(run.texcoords[1][0], Row(clipRow, v), 1e-5f);
    }

    const float tint[4] = {0.35f, 0.2f, 0.05f, 0.5f};
    const float pixelConstants[1][4] = {{tint[0], tint[1], tint[2], tint[3]}};
    const DecodedShader pixel = Decode(pixelCode);
    struct Point
    {
        float t0[4];
        float clip;
        bool inside;
    };
    const Point points[] = {
        {{1.0f, 1.0f, 0, 2.0f}, 0.5f, true},    {{0.0f, 0.0f, 0, 1.0f}, 0.0f, true},
        {{2.0f, 2.0f, 0, 2.0f}, 1.0f, true},    {{-0.1f, 0.5f, 0, 1.0f}, 0.5f, false},
        {{0.5f, 1.2f, 0, 1.0f}, 0.5f, false},   {{0.5f, 0.5f, 0, 1.0f}, -0.01f, false},
        {{0.5f, 0.5f, 0, 1.0f}, 1.01f, false},  {{3.0f, 1.0f, 0, 2.0f}, 0.5f, false},
        {{-1.0f, -1.0f, 0, -2.0f}, 0.25f, true},
    };
    for (const Point& point : points)
    {
        SCOPED_TRACE(std::to_string(point.t0[0]) + "," + std::to_string(point.t0[1]) + "/" +
                     std::to_string(point.t0[3]) + " clip " + std::to_string(point.clip));
        ShaderRun run;
        std::copy(point.t0, point.t0 + 4, run.textureCoordinates[0]);
        run.textureCoordinates[1][0] = point.clip;
        run.constantsF = pixelConstants;
        run.constantFCount = 1;
        ASSERT_TRUE(RunShader(pixel, run)) << run.error;
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(run.colorOut[0][c], point.inside ? tint[c] : 0.0f);
    }
}

// The terrain's per-pixel light pass, fragment stage, for each light keyword: the blend of
// four layers (the control texel C at t0.xy, layer i at t0.xy scaled and offset by
// _Splat<i>_ST in c20-c23, weighted by C's channel i) times the light's colour (c0) times
// saturate(N·L), N = normalize(t3), L = normalize(t1.xyz), times the real-time fade
// saturate(x - (z t0.z + w)) of _RealtimeFade (c1), times the keyword's attenuation as the
// other pixel-light passes have it (the light's textures on samplers 5 and 6); alpha 1.
TEST(BuiltinProgramsD3D9, TheTerrainSplatLightFragmentProgramsGiveTheirOpenGLTwinsValues)
{
    const auto control = [](const float* t, float out[4]) {
        out[0] = 0.1f + 0.5f * t[0], out[1] = 0.6f - 0.3f * t[1], out[2] = 0.2f + 0.2f * t[1], out[3] = 0.3f;
    };
    // Layer i's colour at its tiled coordinates.
    const auto layer = [](int i, const float* t, float out[4]) {
        out[0] = 0.2f + 0.1f * static_cast<float>(i) + 0.05f * t[0];
        out[1] = 0.7f - 0.02f * t[1];
        out[2] = 0.1f * static_cast<float>(i) + 0.01f * (t[0] - t[1]);
        out[3] = 1.0f;
    };
    const auto length = [](const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };

    float constants[24][4] = {};
    const float lightColor[4] = {0.9f, 0.6f, 0.3f, 0.8f};
    const float fadeDistance = 40.0f;
    const float fade[4] = {1.0f, 1.0f / fadeDistance, 5.0f / fadeDistance, -4.0f};
    const float tiles[4][4] = {{5, 7, 0.25f, 0.5f}, {6, 8, -0.5f, 0}, {3, 3, 0, 0.125f}, {0.5f, 2, 1, -1}};
    std::copy(std::begin(lightColor), std::end(lightColor), constants[0]);
    std::copy(std::begin(fade), std::end(fade), constants[1]);
    for (int i = 0; i < 4; ++i)
        std::copy(std::begin(tiles[i]), std::end(tiles[i]), constants[20 + i]);

    // t0 (u, v, distance), t1 (towards the light, attenuation), t3 (normal), t5 (cookie):
    // near the eye, inside the fade, past the fade distance, and facing away.
    struct Pixel
    {
        float t0[4], t1[4], t3[4], t5[4];
    };
    const Pixel pixels[] = {
        {{0.25f, 0.5f, 10.0f, 0}, {1.0f, 2.0f, 0.5f, 0.8f}, {0.0f, 1.0f, 0.0f, 0}, {0.3f, 0.6f, -0.2f, 2.0f}},
        {{0.75f, 0.1f, 35.0f, 0}, {0.0f, 3.0f, 1.0f, 0.35f}, {0.2f, 2.0f, 0.0f, 0}, {-0.4f, 0.2f, 0.7f, 0.5f}},
        {{0.5f, 0.9f, 45.0f, 0}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0}, {0.1f, 0.1f, 0.1f, 1.0f}},
        {{0.1f, 0.3f, 5.0f, 0}, {0.0f, -1.0f, 0.2f, 0.6f}, {0.0f, 1.0f, 0.0f, 0}, {0.2f, -0.3f, 0.4f, 1.5f}},
    };
    std::vector<std::string> texts =
        UnshadowedDirect3D9Programs(kBuiltinFolder / "Programs/SplatPixelLight.program");
    std::erase_if(texts, [](const std::string& text) { return !text.starts_with("ps_"); });
    const char* const keywords[] = {"", "SPOT", "DIRECTIONAL_COOKIE", "POINT_COOKIE"};
    ASSERT_EQ(texts.size(), std::size(keywords));
    bool cubeCookie = false;
    const ShaderSamplerFunction sampler = [&](int unit, const float coordinates[4], float, float out[4]) {
        if (unit == 0)
            return control(coordinates, out);
        if (unit < 5)
            return layer(unit - 1, coordinates, out);
        out[0] = out[1] = out[2] = 1.0f;
        const float read[4] = {coordinates[0], coordinates[1], cubeCookie ? coordinates[2] : 0.0f, 0.0f};
        out[3] = unit == 5 ? TestCookieAlpha(read) : TestFalloffAlpha(read[0]);
    };
    int faded = 0;
    for (std::size_t k = 0; k < std::size(keywords); ++k)
    {
        const DecodedShader shader = Decode(Assemble(texts[k]));
        const std::string keyword = keywords[k];
        cubeCookie = keyword == "POINT_COOKIE";
        for (std::size_t p = 0; p < std::size(pixels); ++p)
        {
            SCOPED_TRACE(keyword + " pixel " + std::to_string(p));
            const Pixel& pixel = pixels[p];
            ShaderRun run;
            std::copy(pixel.t0, pixel.t0 + 4, run.textureCoordinates[0]);
            std::copy(pixel.t1, pixel.t1 + 4, run.textureCoordinates[1]);
            std::copy(pixel.t3, pixel.t3 + 4, run.textureCoordinates[3]);
            std::copy(pixel.t5, pixel.t5 + 4, run.textureCoordinates[5]);
            run.constantsF = constants;
            run.constantFCount = 24;
            run.sampler = sampler;
            ASSERT_TRUE(RunShader(shader, run)) << run.error;

            float weights[4], blend[3] = {};
            control(pixel.t0, weights);
            for (int i = 0; i < 4; ++i)
            {
                const float tiled[2] = {pixel.t0[0] * tiles[i][0] + tiles[i][2], pixel.t0[1] * tiles[i][1] + tiles[i][3]};
                float texel[4];
                layer(i, tiled, texel);
                for (int c = 0; c < 3; ++c)
                    blend[c] += weights[i] * texel[c];
            }
            const float cosine = (pixel.t1[0] * pixel.t3[0] + pixel.t1[1] * pixel.t3[1] + pixel.t1[2] * pixel.t3[2]) /
                                 (length(pixel.t1) * length(pixel.t3));
            const float kept = std::clamp(fade[0] - (pixel.t0[2] * fade[2] + fade[3]), 0.0f, 1.0f);
            faded += kept > 0.0f && kept < 1.0f;
            const float attenuation = ExpectedLightAttenuation(keyword, pixel.t1[3], pixel.t5);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(run.colorOut[0][c],
                            blend[c] * lightColor[c] * std::clamp(cosine, 0.0f, 1.0f) * kept * attenuation, 1e-5f);
            EXPECT_NEAR(run.colorOut[0][3], 1.0f, 1e-5f);
        }
    }
    // The second pixel lies inside the fade for every keyword.
    EXPECT_EQ(faded, static_cast<int>(std::size(keywords)));
}
