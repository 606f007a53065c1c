/*
 * Table-driven tests of three functions: one splits a GLSL compiler log into errors with line
 * numbers, one maps an attribute name and location to a vertex component and channel, and one
 * sorts a uniform type into a class. Each test loops over a local array of inputs and expected
 * results and streams the input into the checks, so a failure names its row. No device is created
 * here.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GLSLProgramInfo.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

namespace
{
TEST(GLSLInfoLog, ReadsBothErrorForms)
{
    const struct
    {
        const char* log;
        // Expected line and message in log order; -1 means that no line number could be read.
        std::vector<std::pair<int, std::string>> errors;
    } cases[] = {
        {"", {}},
        {"0:3(7): warning: unused\n", {}},
        {"ERROR: 0:12: 'foo' : undeclared identifier\nERROR: 1 compilation errors.\n",
         {{12, "ERROR: 0:12: 'foo' : undeclared identifier"}, {-1, "ERROR: 1 compilation errors."}}},
        {"0:12(5): error: `foo' undeclared\n0:14(1): error: syntax error, unexpected '}'",
         {{12, "error: `foo' undeclared"}, {14, "error: syntax error, unexpected '}'"}}},
        {"error: vertex shader lacks `main'\n", {{-1, "error: vertex shader lacks `main'"}}},
        // "error:" inside another entry's text is not a second entry.
        {"ERROR: 0:2: 'x' : syntax error: unexpected\n", {{2, "ERROR: 0:2: 'x' : syntax error: unexpected"}}},
        {"ERROR:", {{-1, "ERROR:"}}},
        {"ERROR: 0:", {{-1, "ERROR: 0:"}}},
        // A sign is no line number.
        {"ERROR:C1,-3333: x", {{-1, "ERROR:C1,-3333: x"}}},
        {"0:-4(1): error: y", {{-1, "error: y"}}},
    };
    for (const auto& c : cases)
    {
        const std::vector<GLSLLogError> errors = ParseGLSLInfoLog(c.log);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(errors.size(), c.errors.size()) << c.log;
        for (size_t i = 0; i < errors.size(); ++i)
        {
            EXPECT_EQ(errors[i].line, c.errors[i].first) << c.log;
            EXPECT_EQ(errors[i].message, c.errors[i].second) << c.log;
        }
    }
    EXPECT_EQ(FormatGLSLError({12, "error: x"}), "GLSL: error: x at line 12");
}

// A listed gl_ name takes its target from the table; an unlisted one keeps its own name, gets
// target 0 and is flagged. Other names go by location: 2 gives kVertexCompAttrib0 + 2, while 16
// and -1 give target 0 without the flag.
TEST(GLSLAttributes, BuiltinTableAndGenericSlots)
{
    const struct
    {
        const char* name;
        int location;
        int target;
        const char* channel;
        bool unknown;
    } cases[] = {
        {"gl_Vertex", -1, kVertexCompVertex, "Vertex", false},
        {"gl_Color", -1, kVertexCompColor, "Color", false},
        {"gl_Normal", -1, kVertexCompNormal, "Normal", false},
        {"gl_MultiTexCoord0", -1, kVertexCompTexCoord0, "TexCoord", false},
        {"gl_MultiTexCoord1", -1, kVertexCompTexCoord0 + 1, "TexCoord1", false},
        {"gl_MultiTexCoord7", -1, kVertexCompTexCoord7, "TexCoord7", false},
        {"gl_SecondaryColor", -1, 0, "gl_SecondaryColor", true},
        {"tangent", 2, kVertexCompAttrib0 + 2, "tangent", false},
        {"far", 16, 0, "far", false},
        {"negative", -1, 0, "negative", false},
    };
    for (const auto& c : cases)
    {
        const GLSLAttributeBinding binding = LookupGLSLAttribute(c.name, c.location);
        EXPECT_EQ(binding.target, c.target) << c.name;
        EXPECT_EQ(binding.channelName, c.channel) << c.name;
        EXPECT_EQ(binding.unknownBuiltin, c.unknown) << c.name;
    }
}

TEST(GLSLUniforms, TypesMakeVectorsMatricesAndTextures)
{
    const struct
    {
        unsigned int type;
        GLSLUniformClass uniformClass;
        // Component count for a vector, texture dimension for a sampler, 0 for a matrix or an
        // ignored type.
        int dimension;
    } cases[] = {
        {GL_FLOAT, kGLSLUniformVector, 1},
        {GL_FLOAT_VEC2_ARB, kGLSLUniformVector, 2},
        {GL_FLOAT_VEC3_ARB, kGLSLUniformVector, 3},
        {GL_FLOAT_VEC4_ARB, kGLSLUniformVector, 4},
        {GL_FLOAT_MAT4_ARB, kGLSLUniformMatrix, 0},
        {GL_SAMPLER_2D_ARB, kGLSLUniformTexture, kTexDim2D},
        {GL_SAMPLER_2D_SHADOW_ARB, kGLSLUniformTexture, kTexDim2D},
        {GL_SAMPLER_3D_ARB, kGLSLUniformTexture, kTexDim3D},
        {GL_SAMPLER_CUBE_ARB, kGLSLUniformTexture, kTexDimCube},
        {GL_SAMPLER_2D_RECT_ARB, kGLSLUniformTexture, kTexDimRect},
        {GL_FLOAT_MAT3_ARB, kGLSLUniformIgnored, 0},
        {GL_INT, kGLSLUniformIgnored, 0},
    };
    for (const auto& c : cases)
    {
        const GLSLUniformKind kind = ClassifyGLSLUniform(c.type);
        EXPECT_EQ(kind.uniformClass, c.uniformClass) << c.type;
        EXPECT_EQ(kind.dimension, c.dimension) << c.type;
    }
}
} // namespace
