#pragma once
// The OpenGL GPU programs: assembly programs (ARB vertex and fragment programs, the ATI
// text fragment shader) and GLSL programs, made through CreateGpuProgram.

#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>

class ArbGpuProgram : public GpuProgram
{
public:
    // The text starts with its prefix; "3.0-" is skipped before it reaches OpenGL.
    ArbGpuProgram(const std::string& text, int kind);
    ~ArbGpuProgram() override;
    void ApplyParameters(const GpuProgramParameters& params) override;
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
