// Program blocks on a recording device that poses as each renderer in turn, with a
// program factory of the test's own: which bodies are kept, how variants are chosen by the
// enabled keywords, what makes a set unsupported, the shadow flags, and what a pass
// sends to the device.

#include "External/vexil/Library/ProgramSet.h"
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One upload as seen by FakeGpuProgram::ApplyParameters. Only the vector registers are kept, in
// the order of the parameter list; matrix and texture parameters leave no trace here.
struct AppliedParameters
{
    std::uint32_t programID;
    std::vector<int> registers;
};

// Both logs are globals because the factory is registered as a plain function and has no fixture
// to write to. The size of gCreatedTexts also serves as the id counter, so clearing it makes the
// next program number 1 again.
std::vector<std::string> gCreatedTexts;
std::vector<AppliedParameters> gApplied;

// A program that remembers the parameters it was asked to upload.
class FakeGpuProgram : public GpuProgram
{
public:
    // Kind and id are set by hand because nothing is compiled. They are what the device later
    // records in its SetGpuPrograms call.
    FakeGpuProgram(int kind, std::uint32_t id)
    {
        m_Kind = kind;
        m_ProgramID = id;
    }
    // Appends one entry for each call, so the length of gApplied tells how many uploads took place
    // and its order tells which program came first.
    void ApplyParameters(const GpuProgramParameters& params) override
    {
        AppliedParameters applied{m_ProgramID, {}};
        for (const auto& param : params.GetVectorParams())
            applied.registers.push_back(param.registerIndex);
        gApplied.push_back(applied);
    }
};

// Program ids count the texts made, from 1.
GpuProgram* CreateFakeProgram(const std::string& text, const GpuProgramTextKind& kind, GpuProgramParameters&,
                              ChannelAssigns&)
{
    // The text is stored before the size is read, which is why the first program gets id 1 and not
    // 0. The log therefore also shows which bodies reached the factory at all.
    gCreatedTexts.push_back(text);
    return new FakeGpuProgram(kind.kind, static_cast<std::uint32_t>(gCreatedTexts.size()));
}

// Each test starts from empty logs, an OpenGL device with vertex, fragment and GLSL programs
// available, and cleaned-up keywords. Tests that need another renderer or fewer capabilities
// change these before they parse, since subprograms are chosen and made during the parse.
class ProgramSetTest : public VexilTest
{
protected:
    void SetUp() override
    {
        VexilTest::SetUp();
        gCreatedTexts.clear();
        gApplied.clear();
        // The null renderer gets no factory from this fixture; the null device test at the end
        // counts on no text being recorded.
        for (int renderer : {kGfxRendererOpenGL, kGfxRendererD3D9})
            RegisterGpuProgramFactory(renderer, &CreateFakeProgram);
        m_Device->rendererType = kGfxRendererOpenGL;
        GraphicsCaps& caps = gGraphicsCaps;
        caps.hasVertexPrograms = caps.hasFragmentPrograms = caps.hasGLSL = true;
        CleanupShaderKeywords();
    }
    void TearDown() override
    {
        // The shaders go first, while the factories are still registered and the base fixture has
        // not yet torn down its state.
        m_Shaders.clear();
        for (int renderer : {kGfxRendererOpenGL, kGfxRendererD3D9})
            RegisterGpuProgramFactory(renderer, nullptr);
        CleanupShaderKeywords();
        VexilTest::TearDown();
    }

    // The shader of one pass with the block; null when the parse fails.
    IntShader* ParsePass(const std::string& passBody)
    {
        // The fixture keeps ownership, so the returned pointer is valid until m_Shaders is cleared
        // or the test ends. A failed parse is stored as a null entry, and callers have to check
        // the result before using FirstPass.
        m_Shaders.push_back(ParseShader("Shader \"S\" { SubShader { Pass { " + passBody + " } } }"));
        return m_Shaders.back().get();
    }

    // Needs a shader with at least one subshader that has at least one pass; neither index is
    // checked.
    static Pass& FirstPass(IntShader& shader) { return *shader.GetSubShaders()[0]->GetPasses()[0]; }

    // Replaces the enabled set instead of adding to it: every index up to kMaxShaderKeywords is
    // switched off first, so Enable({"B"}) after Enable({"A"}) leaves only B on, and an empty list
    // leaves none.
    static void Enable(std::initializer_list<const char*> names)
    {
        for (int index = 0; index < kMaxShaderKeywords; ++index)
            DisableShaderKeyword(index);
        for (const char* name : names)
            EnableShaderKeyword(GetShaderKeywordIndex(name));
    }

    std::vector<std::unique_ptr<IntShader>> m_Shaders;
};

TEST_F(ProgramSetTest, SubProgramsForAnotherRendererAreReadButNotMade)
{
    const struct
    {
        int renderer;
        const char* block;
        std::vector<std::string> made;
    } cases[] = {
        {kGfxRendererOpenGL,
         R"(Program "" { SubProgram "d3d9" { "!!ARBfp1.0 D" } SubProgram "opengl" { "!!ARBfp1.0 G" } })",
         {"!!ARBfp1.0 G"}},
        {kGfxRendererD3D9, R"(Program "" { SubProgram "d3d9" { "ps_2_0 D" } SubProgram "opengl" { "ps_2_0 G" } })",
         {"ps_2_0 D"}},
        // Names are matched case-sensitively anywhere in the text; no name never skips.
        {kGfxRendererOpenGL,
         R"(Program "" { SubProgram "D3D9" { "!!ARBfp1.0 U" } SubProgram { "!!ARBfp1.0 N" } SubProgram "xd3d9x" { "!!ARBfp1.0 X" } })",
         {"!!ARBfp1.0 U", "!!ARBfp1.0 N"}},
    };
    for (const auto& c : cases)
    {
        // Without this, the texts of the earlier cases would still be in the list compared below.
        gCreatedTexts.clear();
        // The renderer has to be set before the parse, because skipped subprograms never reach the
        // factory.
        m_Device->rendererType = c.renderer;
        IntShader* shader = ParsePass(c.block);
        ASSERT_NE(shader, nullptr) << c.block;
        EXPECT_EQ(gCreatedTexts, c.made) << c.block;
        // All the bodies in the table are fragment programs, so the kept bodies can be counted in
        // this one list. A skipped subprogram must not leave an empty body behind.
        EXPECT_EQ(FirstPass(*shader).fragmentPrograms->GetFragmentPrograms().size(), c.made.size());
        m_Shaders.clear();
    }
}

// Checks the name rule alone, without a parse. Only the other renderer's name causes a skip: on
// the null renderer neither name does, and "OPENGL" on Direct3D 9 is not recognised because of its
// case.
TEST_F(ProgramSetTest, SubProgramNamesSkipByRenderer)
{
    const struct
    {
        const char* name;
        int renderer;
        bool skipped;
    } cases[] = {
        {"d3d9", kGfxRendererOpenGL, true},   {"opengl", kGfxRendererOpenGL, false},
        {"opengl", kGfxRendererD3D9, true},   {"d3d9", kGfxRendererD3D9, false},
        {"d3d9", kGfxRendererNull, false},    {"opengl", kGfxRendererNull, false},
        {"", kGfxRendererOpenGL, false},      {"OPENGL", kGfxRendererD3D9, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSubProgramForOtherRenderer(c.name, c.renderer), c.skipped) << c.name << " on " << c.renderer;
}

TEST_F(ProgramSetTest, TheFirstBestScoringVariantWinsAndIsKeptUntilTheKeywordsChange)
{
    IntShader* shader = ParsePass(R"(Program "" {
        SubProgram { Keywords { "A" } "!!ARBfp1.0 a" }
        SubProgram { Keywords { "A" "B" } "!!ARBfp1.0 ab" }
        SubProgram { Keywords { "C" } "!!ARBvp1.0 c" } })");
    ASSERT_NE(shader, nullptr);
    ProgramSet& set = *FirstPass(*shader).fragmentPrograms;
    // A block with programs for both stages gives the pass one shared set, reachable through
    // either pointer.
    ASSERT_EQ(FirstPass(*shader).vertexPrograms.get(), &set);
    // Bodies are listed by stage, not by position in the block: c is written third but is the
    // first vertex program.
    const PassProgram* a = set.GetFragmentPrograms()[0].get();
    const PassProgram* ab = set.GetFragmentPrograms()[1].get();
    const PassProgram* c = set.GetVertexPrograms()[0].get();

    const struct
    {
        // The enabled keywords are stepped through in sequence on the same set, so a selection
        // kept from one step must give way at the next. With B alone, a has no enabled keyword and
        // ab has one, so ab wins. The step back to A and B repeats the first result after other
        // choices have been made.
        std::initializer_list<const char*> enabled;
        const PassProgram* fragment;
        const PassProgram* vertex;
    } cases[] = {
        {{"A", "B"}, ab, c},
        // Equal scores: the earlier variant stays.
        {{"A"}, a, c},
        {{}, a, c},
        {{"B"}, ab, c},
        {{"A", "B"}, ab, c},
    };
    for (const auto& step : cases)
    {
        Enable(step.enabled);
        EXPECT_EQ(set.SelectVariant(kGpuProgramStageFragment), step.fragment);
        // The vertex stage has c as its only candidate, so it is chosen in every step although C
        // is never enabled.
        EXPECT_EQ(set.SelectVariant(kGpuProgramStageVertex), step.vertex);
    }
}

TEST_F(ProgramSetTest, ProgramsOfBothStagesAreCandidatesForEachBeforeTheStagesOwn)
{
    IntShader* shader = ParsePass(R"(Program "" {
        SubProgram { "!!GLSL both" }
        SubProgram { Keywords { "LIT" } "!!ARBfp1.0 lit" } })");
    ASSERT_NE(shader, nullptr);
    ProgramSet& set = *FirstPass(*shader).fragmentPrograms;
    // A GLSL text covers both stages, so it is listed among the combined programs and not under
    // either stage.
    const PassProgram* both = set.GetCombinedPrograms()[0].get();
    // With no keyword enabled, neither candidate for the fragment stage has an advantage, and the
    // combined program wins the tie because it is considered first.
    EXPECT_EQ(set.SelectVariant(kGpuProgramStageFragment), both);
    EXPECT_EQ(set.SelectVariant(kGpuProgramStageVertex), both);
    Enable({"LIT"});
    // LIT lifts the fragment program above the combined one, but the vertex stage has no other
    // candidate. The two stages can thus end up with different programs from one set.
    EXPECT_EQ(set.SelectVariant(kGpuProgramStageFragment), set.GetFragmentPrograms()[0].get());
    EXPECT_EQ(set.SelectVariant(kGpuProgramStageVertex), both);
    EXPECT_EQ(set.GetSupportedStages(), kGpuProgramStageVertex | kGpuProgramStageFragment);
}

TEST_F(ProgramSetTest, AStageWithoutASupportedProgramMakesTheSetAndItsPassUnsupported)
{
    // Must precede the parse, which is where the unsupported subshader is dropped.
    gGraphicsCaps.hasFragmentPrograms = false;
    std::unique_ptr<IntShader> shader = ParseShader(R"(Shader "S" {
        SubShader { Tags { "Queue" = "Overlay" } Pass { Program "" { SubProgram { "!!ARBvp1.0 v" } SubProgram { "!!ARBfp1.0 f" } } } }
        SubShader { Pass { } } })");
    ASSERT_NE(shader, nullptr);
    // The programmed subshader is gone; the plain one is left.
    ASSERT_EQ(shader->GetSubShaders().size(), 1u);
    shader->UpdateActiveSubShader();
    // The dropped subshader asked for the Overlay queue, so 2000, the queue of the untagged one,
    // also shows which of the two survived.
    EXPECT_EQ(shader->GetRenderQueue(), 2000);

    // The same rule on a set built by hand, where the masks of seen and supported stages can be
    // read after each body is added.
    ProgramSet set;
    auto body = std::make_unique<PassProgram>();
    EXPECT_TRUE(body->CreateGpuProgram("!!ARBvp1.0 v2"));
    AddPassProgram(set, std::move(body));
    EXPECT_TRUE(set.IsSupported());
    body = std::make_unique<PassProgram>();
    // Making the program succeeds even with fragment programs switched off. The missing capability
    // shows only in the supported mask of the set.
    EXPECT_TRUE(body->CreateGpuProgram("!!ARBfp1.0 f2"));
    AddPassProgram(set, std::move(body));
    EXPECT_EQ(set.GetSupportedStages(), kGpuProgramStageVertex);
    EXPECT_EQ(set.GetSeenStages(), kGpuProgramStageVertex | kGpuProgramStageFragment);
    // The set has seen vertex and fragment programs but supports just the vertex stage. One usable
    // stage is not enough when the other was asked for.
    EXPECT_FALSE(set.IsSupported());
    // A body without a program covers no stage, and a set of none is unsupported.
    ProgramSet empty;
    // No text was given to this body, so there is no program from which a stage could be counted.
    AddPassProgram(empty, std::make_unique<PassProgram>());
    EXPECT_FALSE(empty.IsSupported());
}

// The first two cases differ by one keyword: SHADOWS_SCREEN alone gives no flag, while together
// with SHADOWS_NATIVE it gives both. The last two show that the stage matters: a GLSL program
// counts because it covers the fragment stage, and a vertex program with the same keyword does
// not.
TEST_F(ProgramSetTest, ShadowFlagsComeFromFragmentStagePrograms)
{
    const struct
    {
        const char* block;
        int flags;
    } cases[] = {
        {R"(Program "" { SubProgram { Keywords { "SHADOWS_SCREEN" } "!!ARBfp1.0 s" } })", 0},
        {R"(Program "" { SubProgram { Keywords { "SHADOWS_NATIVE" "SHADOWS_SCREEN" } "!!ARBfp1.0 ns" } })",
         kProgramFlagShadowsNative | kProgramFlagShadowsScreen},
        {R"(Program "" { SubProgram { Keywords { "SHADOWS_CUBE" } "!!GLSL c" } })", kProgramFlagShadowsCube},
        {R"(Program "" { SubProgram { Keywords { "SHADOWS_CUBE" } "!!ARBvp1.0 v" } })", 0},
    };
    for (const auto& c : cases)
    {
        IntShader* shader = ParsePass(c.block);
        ASSERT_NE(shader, nullptr) << c.block;
        EXPECT_EQ(FirstPass(*shader).GetProgramFlags(), c.flags) << c.block;
        // The shader reports the flags of its active subshader, so that has to be chosen before
        // the flags are read from the shader itself.
        shader->UpdateActiveSubShader();
        EXPECT_EQ(shader->GetProgramFlags(), c.flags) << c.block;
    }
}

// The built-in pixel-light passes (the diffuse pass's vertex and fragment program files, and
// the terrain's light pass, includes expanded) receive native, screen-space and cube shadows
// on both renderers: each keeps its own twins of the shadow keywords' variants.
TEST_F(ProgramSetTest, TheBuiltinPixelLightPassesAnnounceTheSameShadowsOnBothRenderers)
{
    // Each inner list makes up one pass. Its files are joined into a single pass body, so the
    // vertex and fragment programs are parsed together.
    const std::vector<std::vector<const char*>> passes = {{"PixelLightVertex.program", "PixelDiffuse.program"},
                                                          {"SplatPixelLight.program"}};
    for (const std::vector<const char*>& files : passes)
    {
        std::string body;
        for (const char* file : files)
        {
            std::string text, error;
            ASSERT_TRUE(ReadShaderFileText(std::string(CMAKE_SOURCE_FOLDER) +
                                               "/Tools/DataWriter/BuiltinResources/Programs/" + file,
                                           text, error))
                << error;
            // The line break keeps the last word of one file apart from the first word of the
            // next.
            body += text + "\n";
        }
        // The same text is parsed once for each renderer. A shadow variant written for only one of
        // them would be skipped on the other, and its flag would be missing there.
        for (int renderer : {kGfxRendererOpenGL, kGfxRendererD3D9})
        {
            SCOPED_TRACE(std::string(files[0]) + " on renderer " + std::to_string(renderer));
            m_Device->rendererType = renderer;
            IntShader* shader = ParsePass(body);
            ASSERT_NE(shader, nullptr);
            EXPECT_EQ(FirstPass(*shader).GetProgramFlags(),
                      kProgramFlagShadowsNative | kProgramFlagShadowsScreen | kProgramFlagShadowsCube);
        }
    }
}

// The block mixes the program text with its bindings, parameters and keywords, and each command
// must end up in the one kept body.
TEST_F(ProgramSetTest, BodyCommandsFillTheKeptBodyAndItsBindingsReachThePass)
{
    IntShader* shader = ParsePass(R"(Program "" { SubProgram {
        "!!ARBvp1.0 body"
        Bind "tangent", ATTR2
        Local 2.9, (1, 2, 3, 4)
        Local 5, [_MainTex_ST]
        Matrix 7, [_Object2World]
        SetTexture [_BumpMap] { 2D }
        Keywords { "K1" "K2" } } })");
    ASSERT_NE(shader, nullptr);
    const Pass& pass = FirstPass(*shader);
    const PassProgram& body = *pass.vertexPrograms->GetVertexPrograms()[0];
    const auto& vectors = body.parameters.GetVectorParams();
    ASSERT_EQ(vectors.size(), 2u);
    // The register was written as 2.9 and is cut down to 2, not rounded to 3.
    EXPECT_EQ(vectors[0].registerIndex, 2);
    // A literal value belongs to no texture, which is marked by -1. The _MainTex_ST parameter
    // below is instead keyed by the texture's name without the suffix.
    EXPECT_EQ(vectors[0].textureKey, -1);
    EXPECT_EQ(vectors[1].registerIndex, 5);
    EXPECT_EQ(vectors[1].textureKey, PropertyID("_MainTex"));
    ASSERT_EQ(body.parameters.GetMatrixParams().size(), 1u);
    EXPECT_EQ(body.parameters.GetMatrixParams()[0].registerIndex, 7);
    EXPECT_EQ(body.parameters.GetMatrixParams()[0].nameID, PropertyID("_Object2World"));
    ASSERT_EQ(body.parameters.GetTextureParams().size(), 1u);
    EXPECT_EQ(body.parameters.GetTextureParams()[0].nameID, PropertyID("_BumpMap"));
    // Comparing whole vectors also checks the order of the keywords, not just their presence.
    EXPECT_EQ(body.keywords, (std::vector<int>{GetShaderKeywordIndex("K1"), GetShaderKeywordIndex("K2")}));
    EXPECT_EQ(body.channels.GetSourceForTarget(kVertexCompAttrib0 + 2), kShaderChannelTangent);
    // The vertex program's binding is the pass's, and the vertex stage reads its own
    // inputs, so no fixed-function defaults are derived.
    EXPECT_EQ(pass.channels.GetSourceForTarget(kVertexCompAttrib0 + 2), kShaderChannelTangent);
    EXPECT_EQ(pass.channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelNone);
}

TEST_F(ProgramSetTest, ChannelsForVertexAndFragmentOnlyPrograms)
{
    const struct
    {
        const char* pass;
        std::map<int, int> bound;
    } cases[] = {
        // With a vertex program the texture-coordinate shorthand is dropped, not spread over units.
        {R"(BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord }
            Program "" { "!!ARBvp1.0 v" } SetTexture [_MainTex] { })",
         {{kVertexCompVertex, kShaderChannelVertex}}},
        // A fragment-only program's textures take texture coordinates unit by unit.
        {R"(Program "" { SubProgram { SetTexture [_MainTex] { 2D } SetTexture [_Detail] { 2D } "!!ARBfp1.0 f" } })",
         {{kVertexCompVertex, kShaderChannelVertex},
          {kVertexCompTexCoord0, kShaderChannelTexCoord0},
          {kVertexCompTexCoord0 + 1, kShaderChannelTexCoord0}}},
    };
    for (const auto& c : cases)
    {
        IntShader* shader = ParsePass(c.pass);
        ASSERT_NE(shader, nullptr) << c.pass;
        const ChannelAssigns& channels = FirstPass(*shader).channels;
        std::map<int, int> bound;
        // Collects every bound target, so the map comparison fails on a binding too many as well
        // as on a missing one.
        for (int target = 0; target < kVertexCompCount; ++target)
            if (channels.GetSourceForTarget(target) != kShaderChannelNone)
                bound[target] = channels.GetSourceForTarget(target);
        EXPECT_EQ(bound, c.bound) << c.pass;
    }
}

TEST_F(ProgramSetTest, APassBindsItsVariantsAndUploadsTheirParametersFirst)
{
    IntShader* shader = ParsePass(R"(Lighting Off Program "" {
        SubProgram { Local 1, (0, 0, 0, 0) "!!ARBvp1.0 v" }
        SubProgram { Local 3, (0, 0, 0, 0) "!!ARBfp1.0 f" } })");
    ASSERT_NE(shader, nullptr);
    // Drops whatever was recorded so far, so that the first call checked below belongs to applying
    // the pass.
    m_Device->calls.clear();
    SetCurrentShader(shader);
    EXPECT_TRUE(FirstPass(*shader).ApplyPass());
    SetCurrentShader(nullptr);
    ASSERT_FALSE(m_Device->calls.empty());
    // The ids follow the order of creation: the vertex text was made first and is 1, the fragment
    // text is 2.
    EXPECT_EQ(m_Device->calls[0],
              (GfxDeviceCall{"SetGpuPrograms", {kGpuProgramVertexARB, 1, kGpuProgramFragmentARB, 2}}));
    ASSERT_EQ(gApplied.size(), 2u);
    // The uploads come in stage order, vertex before fragment, each with its own register.
    EXPECT_EQ(gApplied[0].programID, 1u);
    EXPECT_EQ(gApplied[0].registers, std::vector<int>{1});
    EXPECT_EQ(gApplied[1].programID, 2u);
    EXPECT_EQ(gApplied[1].registers, std::vector<int>{3});
    // A vertex program takes the material even with lighting off.
    const std::vector<std::string> names = m_Device->Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "SetMaterial"), names.end());

    // One program of both stages uploads once.
    gApplied.clear();
    // The list of created texts is not cleared here, so this third program gets id 3.
    IntShader* glsl = ParsePass(R"(Program "" { "!!GLSL g" })");
    ASSERT_NE(glsl, nullptr);
    m_Device->calls.clear();
    SetCurrentShader(glsl);
    FirstPass(*glsl).ApplyPass();
    SetCurrentShader(nullptr);
    // The combined program fills both stage slots with the same kind and id, and the single upload
    // below shows that it is not treated as two programs.
    EXPECT_EQ(m_Device->calls[0], (GfxDeviceCall{"SetGpuPrograms", {kGpuProgramGLSL, 3, kGpuProgramGLSL, 3}}));
    EXPECT_EQ(gApplied.size(), 1u);
}

TEST_F(ProgramSetTest, ACopiedFallbackSubshaderKeepsItsProgramsAfterTheFallbackGoes)
{
    // Static because the finder is a lambda without captures and can only reach variables that
    // outlive the call.
    static std::map<std::string, IntShader*> shaders;
    SetParsedShaderFinder([](const std::string& name, int& instanceID) -> IntShader* {
        instanceID = 0;
        const auto found = shaders.find(name);
        return found != shaders.end() ? found->second : nullptr;
    });
    std::unique_ptr<IntShader> fallback =
        ParseShader(R"(Shader "Base" { SubShader { Pass { Program "" { "!!ARBfp1.0 base" } } } })");
    ASSERT_NE(fallback, nullptr);
    // The fallback has to be findable before the second shader is parsed, since its subshaders are
    // copied in during that parse.
    shaders["Base"] = fallback.get();
    std::unique_ptr<IntShader> shader = ParseShader(R"(Shader "Top" { SubShader { LOD 500 Pass { } } Fallback "Base" })");
    shaders.clear();
    SetParsedShaderFinder(nullptr);
    ASSERT_NE(shader, nullptr);
    // From here on the copied pass can rely only on what it holds itself.
    fallback.reset();

    // The shader's own subshader comes first and the copied one follows it, hence index 1 below.
    ASSERT_EQ(shader->GetSubShaders().size(), 2u);
    Pass& copied = *shader->GetSubShaders()[1]->GetPasses()[0];
    ASSERT_NE(copied.fragmentPrograms, nullptr);
    const PassProgram* variant = copied.fragmentPrograms->SelectVariant(kGpuProgramStageFragment);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->GetProgram()->GetKind(), kGpuProgramFragmentARB);
    // With the fallback destroyed, the copy is the only holder left. A higher count would mean a
    // leaked reference.
    EXPECT_EQ(variant->GetProgram()->GetReferenceCount(), 1);
}

TEST_F(ProgramSetTest, AUsedPassBringsItsProgramsAndFlags)
{
    static IntShader* other = nullptr;
    SetParsedShaderFinder([](const std::string& name, int& instanceID) -> IntShader* {
        instanceID = 0;
        return name == "Other" ? other : nullptr;
    });
    std::unique_ptr<IntShader> source = ParseShader(R"(Shader "Other" { SubShader { Pass { Name "Cube"
        Program "" { SubProgram { Keywords { "SHADOWS_CUBE" } "!!ARBfp1.0 cube" } } } } })");
    ASSERT_NE(source, nullptr);
    other = source.get();
    // The pass is named "Cube" but asked for as CUBE, so pass names are matched without regard to
    // case.
    std::unique_ptr<IntShader> shader = ParseShader(R"(Shader "S" { SubShader { UsePass "Other/CUBE" } })");
    SetParsedShaderFinder(nullptr);
    ASSERT_NE(shader, nullptr);
    shader->UpdateActiveSubShader();
    EXPECT_EQ(shader->GetProgramFlags(), kProgramFlagShadowsCube);
    source.reset();
    // The proxy keeps the pass, and the pass its programs.
    EXPECT_NE(FirstPass(*shader).GetProgramFlags(), 0);
}

TEST_F(ProgramSetTest, OnTheNullDeviceNoProgramIsMadeAndTheProgrammedSubshaderGoes)
{
    m_Device->rendererType = kGfxRendererNull;
    std::unique_ptr<IntShader> shader = ParseShader(R"(Shader "S" {
        SubShader { Pass { Program "" { SubProgram "opengl" { "!!ARBfp1.0 null" } SubProgram "d3d9" { "ps_2_0 null" } } } }
        SubShader { Pass { } } })");
    ASSERT_NE(shader, nullptr);
    // On the null renderer neither subprogram is skipped by its name, yet no text reaches the
    // factory. Both bodies stay without a program, so the set is unsupported and only the plain
    // subshader remains.
    EXPECT_TRUE(gCreatedTexts.empty());
    EXPECT_EQ(shader->GetSubShaders().size(), 1u);
}
} // namespace
