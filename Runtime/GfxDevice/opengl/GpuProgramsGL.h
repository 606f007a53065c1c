#pragma once
// The OpenGL GPU programs: assembly programs (ARB vertex and fragment programs, the ATI
// text fragment shader) and GLSL programs, made through CreateGpuProgram.

#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>
#include <vector>

class ArbGpuProgram : public GpuProgram
{
public:
    // The text starts with its prefix; "3.0-" is skipped before it reaches OpenGL.
    ArbGpuProgram(const std::string& text, int kind);
    ~ArbGpuProgram() override;
    void ApplyParameters(const GpuProgramParameters& params) override;

private:
    // Sends a local parameter unless the program already holds that exact value: OpenGL
    // keeps local parameters in the program object, and every call marks the program's
    // constants changed, which makes a software rasteriser copy them again for the next draw.
    void SetLocal(unsigned int target, int index, const float value[4]);
    // The program's local parameters as last sent; a register past the end or marked unknown
    // has not been sent from here.
    std::vector<float> m_SentLocals;
    std::vector<bool> m_SentLocalKnown;
};

class GlslGpuProgram : public GpuProgram
{
public:
    // The text after "!!GLSL". Fills the parameters from the linked program's uniforms
    // and the channels from its attributes.
    GlslGpuProgram(const std::string& source, GpuProgramParameters& params, ChannelAssigns& channels);
    ~GlslGpuProgram() override;
    void ApplyParameters(const GpuProgramParameters& params) override;

private:
    bool CompileStage(unsigned int stageType, const char* define, const std::string& source,
                      unsigned int& shaderObject);
    void CollectAttributes(ChannelAssigns& channels);
    void CollectUniforms(GpuProgramParameters& params);

    unsigned int m_VertexShader = 0;
    unsigned int m_FragmentShader = 0;
};

// Registered for the OpenGL renderer with the device's creator.
GpuProgram* CreateGpuProgramGL(const std::string& text, const GpuProgramTextKind& kind, GpuProgramParameters& params,
                               ChannelAssigns& channels);
