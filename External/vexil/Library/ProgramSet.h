#pragma once
// The GPU programs of a shader pass. A "Program" block becomes a program set: its bodies
// are the variants for the pipeline stages and for sets of shader keywords, the bodies
// written for another renderer already dropped. Each time a pass is applied, the variant
// whose keywords best match the enabled keywords is chosen per stage.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One program body: its parameters, its attribute bindings, its keyword indexes and the
// program made from its text.
class PassProgram
{
public:
    PassProgram() = default;
    // Releases the program.
    ~PassProgram();
    PassProgram(const PassProgram&) = delete;
    PassProgram& operator=(const PassProgram&) = delete;

    // Makes the program of the text for the current device; it replaces the body's
    // program. True when a program was made.
    bool CreateGpuProgram(const std::string& text);
    // Appends the keyword index of each name.
    void AddKeywords(const std::vector<std::string>& names);
    // Uploads the body's parameters through its program, which must be bound.
    void ApplyParameters() const;

    GpuProgram* GetProgram() const { return m_Program; }
    // Drops the program reference.
    void ReleaseProgram();

    GpuProgramParameters parameters;
    ChannelAssigns channels;
    std::vector<int> keywords;

private:
    GpuProgram* m_Program = nullptr;
};

// Bits of ProgramSet::GetProgramFlags.
enum
{
    kProgramFlagShadowsNative = 1 << 0,
    kProgramFlagShadowsScreen = 1 << 1,
    kProgramFlagShadowsCube = 1 << 2,
};

class ProgramSet
{
public:
    using Programs = std::vector<std::unique_ptr<PassProgram>>;

    // Programs covering both stages, then those of one stage, in block order.
    const Programs& GetCombinedPrograms() const { return m_Combined; }
    const Programs& GetVertexPrograms() const { return m_Vertex; }
    const Programs& GetFragmentPrograms() const { return m_Fragment; }

    // Stage bits (1 vertex, 2 fragment) of the programs kept, and of every program met.
    int GetSupportedStages() const { return m_SupportedStages; }
    int GetSeenStages() const { return m_SeenStages; }
    // Some stage is kept, and every stage met has a kept program.
    bool IsSupported() const { return m_SupportedStages != 0 && m_SupportedStages == m_SeenStages; }

    // The variant for the stage (kGpuProgramStageVertex or kGpuProgramStageFragment)
    // under the enabled keywords: the combined programs, then the stage's own, scored by
    // how many of their keywords are enabled; the first with the highest score wins.
    // Null when there is no candidate. The choice is kept until the keywords change.
    PassProgram* SelectVariant(int stage);

    // Which of SHADOWS_NATIVE, SHADOWS_SCREEN, SHADOWS_CUBE the fragment-stage programs
    // use; the screen bit only beside the native one.
    void ComputeProgramFlags();
    int GetProgramFlags() const { return m_ProgramFlags; }
    // The attribute bindings of every program that has a vertex stage, merged into target.
    void MergeChannelAssigns(ChannelAssigns& target) const;

private:
    friend void AddPassProgram(ProgramSet& set, std::unique_ptr<PassProgram> body);

    struct VariantCache
    {
        std::uint64_t keywords = 0;
        PassProgram* program = nullptr;
    };

    Programs m_Combined;
    Programs m_Vertex;
    Programs m_Fragment;
    // Index 0 the vertex stage, 1 the fragment stage.
    VariantCache m_Cache[2];
    int m_SupportedStages = 0;
    int m_SeenStages = 0;
    int m_ProgramFlags = 0;
};

// Files the body by its program's stages when the program is supported; otherwise only
// notes the stages it would have covered and drops the body.
void AddPassProgram(ProgramSet& set, std::unique_ptr<PassProgram> body);

// Whether a SubProgram written for the named renderer is dropped on the renderer
// (0 OpenGL, 1 Direct3D 9, 2 null): "d3d9" in the name on OpenGL, "opengl" on
// Direct3D 9; the null device keeps every SubProgram.
bool IsSubProgramForOtherRenderer(const std::string& subProgramName, int renderer);
