// The built-in shaders' Direct3D 9 programs: every one assembles without a message and is
// created on the reference device, and the camera depth passes' programs, run by the
// stand-in's interpreter, give their OpenGL twins' values.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"
#include "PlatformDependent/Win/d3d9/StandInShaderAssembler.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const std::filesystem::path kBuiltinFolder = std::filesystem::path(CMAKE_SOURCE_FOLDER) / "Tools/DataWriter/BuiltinResources";

// The text of each "d3d9" SubProgram of the file, includes expanded, in order.
std::vector<std::string> Direct3D9Programs(const std::filesystem::path& path)
{
    std::string text, error;
    EXPECT_TRUE(ReadShaderFileText(path.string(), text, error)) << error;
    std::vector<std::string> programs;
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
        programs.push_back(text.substr(start + 1, end - start - 1));
    }
    return programs;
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
} // namespace

TEST(BuiltinProgramsD3D9, EveryDirect3D9ProgramAssemblesAndIsCreatedOnTheReferenceDevice)
{
    StandInDevice* device = new StandInDevice(MakeStandInReferenceAdapter().caps);
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kBuiltinFolder))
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
