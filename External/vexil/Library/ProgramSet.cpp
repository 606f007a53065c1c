/*
 * Sorts the program variants of one shader block by pipeline stage and picks one per stage for the
 * keywords enabled at draw time. AddPassProgram files each body into one of three lists and
 * updates two stage masks, whose comparison tells whether the block can run. Once the bodies are
 * in, ComputeProgramFlags and MergeChannelAssigns sum them up for the pass, and SelectVariant
 * serves each application through a small cache. The set owns its bodies, and each body gives up
 * its GPU program when destroyed.
 */
#include "External/vexil/Library/ProgramSet.h"

#include "Runtime/BaseClasses/ShaderKeywords.h"

#include <algorithm>

namespace
{
// The range test keeps the shift valid, and indexes outside it score nothing. With bits 0 and 2
// enabled, keywords {0, 1} score 1.
int CountEnabled(const std::vector<int>& keywords, std::uint64_t enabled)
{
    return static_cast<int>(std::count_if(keywords.begin(), keywords.end(), [enabled](int index) {
        return index >= 0 && index < kMaxShaderKeywords && (enabled >> index & 1u) != 0;
    }));
}

bool Contains(const std::vector<int>& keywords, int index)
{
    return std::find(keywords.begin(), keywords.end(), index) != keywords.end();
}
} // namespace

PassProgram::~PassProgram()
{
    ReleaseProgram();
}

void PassProgram::ReleaseProgram()
{
    if (m_Program != nullptr)
        m_Program->Release();
    m_Program = nullptr;
}

bool PassProgram::CreateGpuProgram(const std::string& text)
{
    // The new program is made before the old one is released. On failure the old one goes too,
    // leaving the body without a program.
    GpuProgram* program = ::CreateGpuProgram(text, parameters, channels);
    ReleaseProgram();
    m_Program = program;
    return program != nullptr;
}

void PassProgram::AddKeywords(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        keywords.push_back(GetShaderKeywordIndex(name.c_str()));
}

void PassProgram::ApplyParameters() const
{
    if (m_Program != nullptr)
        m_Program->ApplyParameters(parameters);
}

PassProgram* ProgramSet::SelectVariant(int stage)
{
    // The cache index is stage - 1, so only the single stages 1 and 2 may pass, not both bits
    // together.
    if (stage != kGpuProgramStageVertex && stage != kGpuProgramStageFragment)
        return nullptr;
    const std::uint64_t enabled = GetEnabledShaderKeywords();
    VariantCache& cache = m_Cache[stage - 1];
    // The key is the keyword mask alone, so a body added after a choice was cached is not
    // considered until the mask changes. A null choice is searched for again each time.
    if (cache.program != nullptr && cache.keywords == enabled)
        return cache.program;

    PassProgram* best = nullptr;
    // Starting at -1 lets a body without keywords win with score 0. With only A enabled, bodies
    // {}, {A}, {A, B} score 0, 1, 1 and the second wins, since a disabled keyword costs nothing.
    int bestScore = -1;
    // A later candidate must score strictly higher to replace an earlier one.
    const auto consider = [&](const Programs& candidates) {
        for (const std::unique_ptr<PassProgram>& candidate : candidates)
        {
            const int score = CountEnabled(candidate->keywords, enabled);
            if (score > bestScore)
            {
                best = candidate.get();
                bestScore = score;
            }
        }
    };
    // Combined programs go first, so they win a tie against single-stage ones.
    consider(m_Combined);
    consider(stage == kGpuProgramStageVertex ? m_Vertex : m_Fragment);
    cache.keywords = enabled;
    cache.program = best;
    return best;
}

void ProgramSet::ComputeProgramFlags()
{
    // The indexes are looked up on the first call only and then kept.
    static const int kNative = GetShaderKeywordIndex("SHADOWS_NATIVE");
    static const int kScreen = GetShaderKeywordIndex("SHADOWS_SCREEN");
    static const int kCube = GetShaderKeywordIndex("SHADOWS_CUBE");
    m_ProgramFlags = 0;
    for (const Programs* list : {&m_Combined, &m_Fragment})
    {
        for (const std::unique_ptr<PassProgram>& body : *list)
        {
            if (Contains(body->keywords, kNative))
                m_ProgramFlags |= kProgramFlagShadowsNative;
            if (Contains(body->keywords, kScreen))
                m_ProgramFlags |= kProgramFlagShadowsScreen;
            if (Contains(body->keywords, kCube))
                m_ProgramFlags |= kProgramFlagShadowsCube;
        }
    }
    // Screen-space shadows are only read together with native shadow maps.
    if ((m_ProgramFlags & kProgramFlagShadowsNative) == 0)
        m_ProgramFlags &= ~kProgramFlagShadowsScreen;
}

void ProgramSet::MergeChannelAssigns(ChannelAssigns& target) const
{
    for (const Programs* list : {&m_Combined, &m_Vertex})
    {
        for (const std::unique_ptr<PassProgram>& body : *list)
            target.MergeFrom(body->channels);
    }
}

void AddPassProgram(ProgramSet& set, std::unique_ptr<PassProgram> body)
{
    const GpuProgram* program = body->GetProgram();
    if (program == nullptr || !program->IsSupported())
    {
        // An unsupported program still counts as seen. A supported vertex and an unsupported
        // fragment program give supported 1 and seen 3, so IsSupported is false until some
        // fragment variant is kept. A body without a program adds no stage.
        set.m_SeenStages |= program != nullptr ? program->GetShaderStages() : 0;
        return;
    }
    // Read before the switch moves the body away, since the masks below still need it.
    const int stages = program->GetShaderStages();
    switch (stages)
    {
    case kGpuProgramStageVertex: set.m_Vertex.push_back(std::move(body)); break;
    case kGpuProgramStageFragment: set.m_Fragment.push_back(std::move(body)); break;
    case kGpuProgramStageVertex | kGpuProgramStageFragment: set.m_Combined.push_back(std::move(body)); break;
    default: return;
    }
    set.m_SupportedStages |= stages;
    set.m_SeenStages |= stages;
}

// The search is case-sensitive and matches anywhere in the name, so a name mentioning neither API
// is kept on both.
bool IsSubProgramForOtherRenderer(const std::string& subProgramName, int renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGL: return subProgramName.find("d3d9") != std::string::npos;
    case kGfxRendererD3D9: return subProgramName.find("opengl") != std::string::npos;
    default: return false;
    }
}
