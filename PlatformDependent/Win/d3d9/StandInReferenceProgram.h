#pragma once
// A program of the stand-in as the reference rasteriser runs it: the decoded program on the
// interpreter with the constants the draw has, and what the rasteriser needs to know of it
// to set the draw up, read from its instructions.

#include "PlatformDependent/ReferenceRasterizer/ReferenceProgram.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"

class StandInReferenceProgram final : public ReferenceProgram
{
public:
    // The program and the constants of the next draw; they must stay while it runs.
    void SetVertexProgram(const DecodedShader& shader, const float (*constantsF)[4], int constantFCount,
                          const int (*constantsI)[4], int constantICount);
    void SetPixelProgram(const DecodedShader& shader, const float (*constantsF)[4], int constantFCount);

    const ReferenceProgramTraits& GetTraits() const override { return m_Traits; }
    void Prepare() override { m_Prepared.Prepare(*m_Shader, m_Run); }
    ReferenceProgramRun& GetRun() override { return m_Run; }
    bool Run() override
    {
        m_Run.instructionsExecuted = 0;
        m_Run.error.clear();
        return m_Prepared.Run(m_Run);
    }

private:
    const DecodedShader* m_Shader = nullptr;
    ShaderRun m_Run;
    PreparedShader m_Prepared;
    ReferenceProgramTraits m_Traits;
};
