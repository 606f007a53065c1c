#pragma once
// Runs vs_1_1, vs_2_0, ps_1_1 and ps_2_0 programs on one vertex or one pixel with
// Direct3D 9's instruction semantics: 1.x pixel shader values held in [-1, 1], co-issued
// pairs reading before either writes, source and result modifiers, a0 loaded by mov
// (floored) or mova (rounded), loops bounded as the versions bound them, relative reads
// outside the register file giving 0, and no non-finite value turned into an integer.
// Textures are fetched through a callback. 3.0 programs do not run here. A run's registers
// are the reference rasteriser's (ReferenceProgramRun), so the rasteriser runs programs here
// without copying them (StandInReferenceProgram).

#include "PlatformDependent/ReferenceRasterizer/ReferenceProgram.h"
#include "PlatformDependent/Win/d3d9/StandInShaderCode.h"

#include <memory>
#include <string>
#include <vector>

// Fetches from sampler `sampler` at the coordinates (already divided for projected
// fetches); bias is the level bias of a biased fetch.
typedef ReferenceSamplerFunction ShaderSamplerFunction;

// The registers (inputs, the sampler and the results, ReferenceProgramRun's) with the
// constants a run reads and what it reports.
struct ShaderRun : ReferenceProgramRun
{
    // Constant registers as the device holds them; reads past the counts give 0.
    const float (*constantsF)[4] = nullptr;
    int constantFCount = 0;
    const int (*constantsI)[4] = nullptr;
    int constantICount = 0;
    const BOOL* constantsB = nullptr;
    int constantBCount = 0;
    // When given, which float constants were set; reads of others (and of registers the
    // program does not define) are counted in unsetConstantReads.
    const std::vector<bool>* constantsFSet = nullptr;

    int unsetConstantReads = 0;
    int instructionsExecuted = 0;
    // Why the program stopped without finishing; empty when it ran.
    std::string error;
};

// False (with run.error) for programs that do not run here or stop early.
bool RunShader(const DecodedShader& shader, ShaderRun& run);

// A program set up once for many runs with the same constants (the vertices or pixels of a
// draw): the constant registers with the program's definitions over them and its flow
// control's pairing are computed by Prepare, from the constants of `constants` (its
// constantsF, constantsI, constantsB and constantsFSet); each Run then gives what RunShader
// gives for a run with those constants. The shader must outlive the preparation.
class PreparedShader
{
public:
    PreparedShader();
    ~PreparedShader();
    PreparedShader(const PreparedShader&) = delete;
    PreparedShader& operator=(const PreparedShader&) = delete;

    void Prepare(const DecodedShader& shader, const ShaderRun& constants);
    // False (with run.error) as RunShader, or when nothing was prepared.
    bool Run(ShaderRun& run);

private:
    struct Program;
    const DecodedShader* m_Shader = nullptr;
    std::unique_ptr<Program> m_Program;
};
