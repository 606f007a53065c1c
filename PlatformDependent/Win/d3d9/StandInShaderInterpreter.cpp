/*
 * Admits decoded programs by version and hands them to Machine, which does the running. RunShader
 * builds a Machine for a single run, while PreparedShader::Prepare keeps one that each Run reuses,
 * so Prepare must come before Run, and again whenever the constants change.
 */
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"

#include "PlatformDependent/Win/d3d9/StandInShaderMachine.h"

#include <memory>

namespace
{
bool IsRunVersion(const DecodedShader& shader, ShaderRun& run)
{
    const unsigned bit = ShaderVersionBitOf(shader.version);
    if (bit != kShaderVS11 && bit != kShaderVS20 && bit != kShaderPS11 && bit != kShaderPS20)
    {
        run.error = "only vs_1_1, vs_2_0, ps_1_1 and ps_2_0 programs run";
        return false;
    }
    return true;
}
} // namespace

struct PreparedShader::Program : standin_shader_detail::Machine
{
    using Machine::Machine;
};

PreparedShader::PreparedShader() = default;
PreparedShader::~PreparedShader() = default;

void PreparedShader::Prepare(const DecodedShader& shader, const ShaderRun& constants)
{
    // Kept even when no program is built, so that Run can give the version as the reason instead
    // of reporting that nothing was prepared.
    m_Shader = &shader;
    m_Program.reset();
    ShaderRun versionCheck;
    if (IsRunVersion(shader, versionCheck))
        m_Program = std::make_unique<Program>(shader, constants);
}

bool PreparedShader::Run(ShaderRun& run)
{
    if (m_Program == nullptr)
    {
        // A program of a version that does not run says so, as RunShader does.
        if (m_Shader == nullptr || IsRunVersion(*m_Shader, run))
            run.error = "no program prepared";
        return false;
    }
    return m_Program->Run(run);
}

bool RunShader(const DecodedShader& shader, ShaderRun& run)
{
    if (!IsRunVersion(shader, run))
        return false;
    standin_shader_detail::Machine machine(shader, run);
    return machine.Run(run);
}
