// The shader, material and property block bindings driven from scripts on the null
// graphics device: property names, values, blending, creation, applying passes, finding
// shaders, global and static values, keywords and the limits of property blocks.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/null/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ScriptPassHooks.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Runs the material scripts against one Mono domain and one null graphics device, both shared by
// the whole suite. State that outlives a test, such as hooks, global values and keywords, has to
// be put back by the test or by TearDown.
class MaterialScriptsTest : public BindingScriptsTest
{
protected:
    // Hides the base fixture's function of the same name, so the base version does not run and the
    // manager is built here in full. The teardown below does call the base version.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        // The scripts' assembly has an identifier of its own, by which MonoScripts find it.
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/MaterialScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kScriptsIdentifier});
        s_Manager->SetCustomDlls({});
        s_ReloadResult = s_Manager->ReloadAssembly(AllAssemblies(*s_Manager));
        // The creator has to be registered before CreateGfxDevice, which is asked for the null
        // renderer by its setting.
        RegisterNullGfxDeviceCreator();
        CapturedOutput quiet;
        GfxDeviceChoice choice;
        choice.rendererSetting = kGfxRendererSettingNull;
        // Stored instead of asserted, so that SetUp can stop each test when there is no device.
        s_HasDevice = CreateGfxDevice(choice);
    }
    static void TearDownTestSuite()
    {
        // The device goes before the base fixture tears down what it shares with the scripts.
        DestroyGfxDevice();
        BindingScriptsTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        ASSERT_TRUE(s_HasDevice);
    }
    // The hooks are global and one test installs some that refuse a pass. Removing them here keeps
    // that refusal out of the tests that follow, even after a failure.
    void TearDown() override { SetScriptPassHooks(nullptr, nullptr); }

    // Arguments follow Mono's calling rule: a managed object is passed as itself and a value type
    // by its address, as in {wrapper, &pass}.
    MonoObject* CallMaterials(const char* method, std::initializer_list<void*> arguments = {})
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "MaterialScripts", "Materials", method, arguments);
    }
    // The result is cast without a check, so the named method must return a string.
    std::string CallForText(const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(CallMaterials(method, arguments)));
    }
    // The native block behind a script's MaterialPropertyBlock.
    static ScriptMaterialPropertyBlock* BlockOf(MonoObject* block)
    {
        // The script object keeps its native pointer as its first field, right behind the object
        // header. Copying the bytes reads it without treating managed memory as another type.
        ScriptMaterialPropertyBlock* native = nullptr;
        std::memcpy(&native, managed_layout::Bytes(block) + managed_layout::kObjectHeaderSize, sizeof(native));
        return native;
    }

    // Has to be the same text in the manager's assembly list and in each MonoScript, as it is the
    // key that joins the two.
    static constexpr const char* kScriptsIdentifier = "MaterialScripts.dll";
    static bool s_HasDevice;
};
bool MaterialScriptsTest::s_HasDevice = false;

TEST_F(MaterialScriptsTest, PropertyNamesGiveOneIdOnEitherConversionAndNullRaises)
{
    const std::string text = CallForText("PropertyIds");
    // Makes a name of 300 characters, the underscore and 299 letters, to cover names far longer
    // than usual.
    const std::string longName = "_" + std::string(299, 'x');
    // The native IDs are asked for after the script has run, so equality shows that a name already
    // known gives back the ID it has.
    const int color = FastPropertyName("_Color").GetIndex();
    const int longID = FastPropertyName(longName.c_str()).GetIndex();
    // The two escaped bytes are one letter in UTF-8. The script passes it as UTF-16, and both must
    // reach the same ID.
    const int wide = FastPropertyName("_Farbe\xC3\xA4").GetIndex();
    const std::string ids = std::to_string(color) + "," + std::to_string(longID) + "," + std::to_string(wide);
    // The same list of IDs is expected twice, once for each way of converting, followed by one
    // exception for each of the four null cases.
    EXPECT_EQ(text, ids + "," + ids +
                        " | null NullReferenceException NullReferenceException NullReferenceException "
                        "NullReferenceException");
}

TEST_F(MaterialScriptsTest, ValuesSetAndReadBackThroughAMaterialMadeFromText)
{
    // Read as pairs of reading and writing: the values from the shader text come first, then what
    // the script set. A property that is absent reads as 0 or 0,0,0,0 and its texture scale as
    // 1,1, without an exception.
    EXPECT_EQ(CallForText("Values"),
              "Test/Tint passes 2 queue 3000 shader queue 3000"
              " | color 1,0.5,0.25,1 shininess 0.5 set 0,1,0,0.5 0.75 3 has True False absent 0 0,0,0,0"
              " | matrix absent True set 5"
              " | offset 0,0 scale 1,1 pivot 0,0 set 0.25,0.5 2,3 absent 1,1"
              " | texture True cleared True"
              " | queue 3000"
              // Searching fall-backs finds the second subshader's tag; without, the default.
              " | tag Glass none Transparent");
}

// Follows a queue set by a script into the native material, then takes the shader away to see that
// the value does not fall back to a shader's queue.
TEST_F(MaterialScriptsTest, ScriptQueueKeepsItsMarkAcrossShaderChanges)
{
    MonoObject* wrapper = CallMaterials("Tinted");
    auto* material = static_cast<Material*>(ScriptWrapperToObject(wrapper));
    ASSERT_NE(material, nullptr);
    int queue = 2500;
    CallMaterials("SetQueue", {wrapper, &queue});
    // The top bit marks a queue chosen by a script, and the rest is the queue itself: 2500 is
    // stored as 0x800009C4.
    EXPECT_EQ(material->GetRawRenderQueue(), 0x80000000u | 2500u);
    material->SetShader(nullptr);
    // The getter strips the mark and needs no shader to answer.
    EXPECT_EQ(material->GetRenderQueue(), 2500);
}

TEST_F(MaterialScriptsTest, LerpClampsTAndRaisesForNullMaterials)
{
    struct Case
    {
        float t;
        const char* expected;
    };
    // The two materials lie at 0 and 1, so the result equals the t that was used: 0.25 stays, 2 is
    // cut to 1 and -1 is raised to 0.
    const Case cases[] = {
        {0.25f, "0.25 0.25,0.25,0.25,0.25"},
        {2.0f, "1 1,1,1,1"},
        {-1.0f, "0 0,0,0,0"},
    };
    for (const Case& test : cases)
    {
        // Copied because arguments are passed as void pointers, and the entries of the table are
        // const.
        float t = test.t;
        EXPECT_EQ(CallForText("Lerp", {&t}), test.expected) << test.t;
    }
    EXPECT_EQ(CallForText("LerpNulls"), "NullReferenceException NullReferenceException");
}

TEST_F(MaterialScriptsTest, MaterialsMadeFromShadersMaterialsAndNoText)
{
    EXPECT_EQ(CallForText("Creation"), "Test/Tint 0.5 | copy Test/Tint 0.125 | empty 2 | copied 0.125"
                                       " | null NullReferenceException NullReferenceException "
                                       "NullReferenceException");
}

// At namespace scope because the hooks capture nothing and need somewhere to record their calls.
// The test that uses them clears both first.
std::vector<int> gQualityAsked;
std::vector<int> gLightingSetUp;

// A shader's script pass makes an object of the named script and sends it its messages,
// with the material being drawn in the script's first field; a script whose fields cannot
// hold the material leaves the pass unsupported.
TEST_F(MaterialScriptsTest, AScriptPassSendsItsScriptMessagesWithTheMaterial)
{
    // Collects the instance IDs of scripts, materials and their shaders, which are destroyed
    // together at the end of the test.
    std::vector<std::int32_t> made;
    // Both scripts exist before any shader is made, as the shader text refers to them by name.
    for (const char* className : {"GlowPass", "MisfitPass"})
    {
        auto* script = static_cast<MonoScript*>(
            CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        script->SetName(className);
        script->SetScriptClassName(className);
        script->SetAssemblyIdentifier(kScriptsIdentifier);
        // Comes after the class name and the assembly identifier are set, since those two lead
        // from the script to its managed class.
        script->AwakeAfterLoad(AwakeMode::FromFile);
        made.push_back(script->GetInstanceID());
    }
    // Builds a shader with two passes: pass 0 sends messages to the named script and pass 1 is an
    // ordinary empty pass.
    auto passText = [](const char* script) {
        return std::string(R"(Shader "Test/ScriptPass" { SubShader { ScriptPass { ScriptName ")") + script +
               R"(" } Pass { } } })";
    };
    // Returns the messages gathered since the last call and empties the log, so each comparison
    // covers just the step before it.
    auto takeLog = [&] {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "", "GlowPass", "TakeLog", {})));
    };
    // Throws away whatever earlier tests left in the log.
    takeLog();

    Material* glowing = Material::CreateWithString(passText("GlowPass"), 0);
    glowing->SetName("Glowing");
    made.push_back(glowing->GetInstanceID());
    made.push_back(glowing->GetShader()->GetInstanceID());
    EXPECT_TRUE(glowing->GetShader()->IsSupported());
    // Making the material is enough for the script to be asked whether it is supported.
    EXPECT_EQ(takeLog(), "supported;");
    // Outside a render loop no renderer is handed over.
    EXPECT_TRUE(glowing->SetPass(0));
    // The name in the message is read from the script's material field, which shows that the field
    // was filled before the message was sent.
    EXPECT_EQ(takeLog(), "apply Glowing True;");
    // Moving on to the next pass is what makes the script pass clean up.
    glowing->SetPass(1);
    EXPECT_EQ(takeLog(), "cleanup;");

    // Starts recording after the working script is done, so the first entry must come from the
    // misfit.
    LogRecorder log;
    Material* misfit = Material::CreateWithString(passText("MisfitPass"), 0);
    made.push_back(misfit->GetInstanceID());
    made.push_back(misfit->GetShader()->GetInstanceID());
    EXPECT_FALSE(misfit->GetShader()->IsSupported());
    // Fatal, because the next check reads the first entry.
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(log.Entries()[0].message.find("'MisfitPass' of a ScriptPass needs a Material field"),
              std::string::npos)
        << log.Entries()[0].message;
    DestroyTestObjects(made);
}

TEST_F(MaterialScriptsTest, SetPassAnswersFalseForPassesItCannotApply)
{
    MonoObject* wrapper = CallMaterials("Tinted");
    auto* material = static_cast<Material*>(ScriptWrapperToObject(wrapper));
    ASSERT_NE(material, nullptr);
    gQualityAsked.clear();
    gLightingSetUp.clear();
    // The first hook may refuse a pass by returning false, here for pass 1. The second runs for
    // passes that will be applied. Both record the pass they were given, so the test can tell
    // where each attempt ended.
    SetScriptPassHooks(
        [](int pass, Material&) {
            gQualityAsked.push_back(pass);
            return pass != 1;
        },
        [](int pass, Material&) { gLightingSetUp.push_back(pass); });

    struct Case
    {
        int pass;
        const char* expected;
    };
    // Pass 1 is refused by the quality level; -1 and 2 lie outside the shader's two passes.
    const Case cases[] = {{0, "True"}, {1, "False"}, {-1, "False"}, {2, "False"}};
    // The one pass that works comes first, so the last-set record has to survive the three
    // refusals after it.
    for (const Case& test : cases)
    {
        int pass = test.pass;
        EXPECT_EQ(CallForText("SetPass", {wrapper, &pass}), test.expected) << test.pass;
    }
    // Passes -1 and 2 are turned away before the hook is asked, so it saw 0 and 1. The lighting
    // hook saw 0 alone, since pass 1 had been refused.
    EXPECT_EQ(gQualityAsked, (std::vector<int>{0, 1}));
    EXPECT_EQ(gLightingSetUp, (std::vector<int>{0}));
    EXPECT_EQ(GetLastSetPass().material, material);
    // A refused pass does not overwrite the record.
    EXPECT_EQ(GetLastSetPass().pass, 0);

    // The wrapper outlives its native material. SetPass then answers False instead of raising, and
    // the count of two shows that the quality hook was not asked again.
    DestroySingleObject(material);
    int pass = 0;
    EXPECT_EQ(CallForText("SetPass", {wrapper, &pass}), "False");
    EXPECT_EQ(gQualityAsked.size(), 2u);
}

TEST_F(MaterialScriptsTest, RenderersHandOutSharedMaterialsAndTheirOwnCopies)
{
    // Materials the renderer copied for itself carry "(Instance)" after their name, and shared
    // ones keep their plain name. That is how the text tells a copy from the original.
    EXPECT_EQ(CallForText("RendererMaterials"),
              "1 True 1 A A (Instance) True True 3 B True A B (Instance) A (Instance) True True "
              "NullReferenceException NullReferenceException 3 none none none 0 null NullReferenceException");
}

TEST_F(MaterialScriptsTest, ShadersFoundByNameWithLimitsAndStaticValues)
{
    auto* mapper = static_cast<ScriptMapper*>(CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr,
                                                                  ObjectCreationMode::Registered));
    // Scripts find shaders by name through the mapper in the context, so it has to be in place
    // before the script runs.
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    auto* shader =
        static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // The text comes from the scripts' assembly, so the C++ side and the scripts work on the same
    // shader source.
    shader->SetScriptText(CallForText("TintShaderText"));
    mapper->GetShaders().Add(shader, "Test/Tint");
    // Saved static values of the data: the setters write only names saved there.
    QuarnPropertySheet& saved = shader->GetStaticProperties();
    // The starting values differ from what the script writes, 0.5 against 0.25 and white against
    // blue, so that each write can be seen afterwards.
    saved.m_Floats[FastPropertyName("_Shininess")] = 0.5f;
    saved.m_Colors[FastPropertyName("_Color")] = ColorRGBAf{1, 1, 1, 1};
    saved.m_TexEnvs[FastPropertyName("_MainTex")] = QuarnTexEnv();

    MonoString* name = Text("Test/Tint");
    const std::string text = CallForText("Shaders", {name});
    // The float and colour getters answer what the text declares static (nothing here); the
    // texture getter answers the saved texture.
    EXPECT_EQ(text, "find Test/Tint True | supported True lod -1 global " +
                        std::to_string(std::numeric_limits<int>::max()) +
                        " set 200 300 | static 0 0,0,0,0 texture True");
    // The float getter answered 0, yet the setter did change the saved value. The two work on
    // different data, which is why the sheet is read directly.
    EXPECT_EQ(saved.m_Floats[FastPropertyName("_Shininess")], 0.25f);
    EXPECT_EQ(saved.m_Colors[FastPropertyName("_Color")], (ColorRGBAf{0, 0, 1, 1}));
    // The limit applies to all shaders and the script has lowered it, so it goes back to the
    // largest int, the value the script found at its start.
    Shader::SetGlobalMaximumLOD(std::numeric_limits<int>::max());

    // The context gives up the mapper before it is destroyed, and the mapper goes before the
    // shader that it lists.
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
}

TEST_F(MaterialScriptsTest, GlobalValuesKeywordsAndTextureEnvironmentsMadeOnDemand)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, 0, 1));
    // Sets all the values in one script call. The checks then read them from the native global
    // sheet instead of through the script getters.
    CallMaterials("Globals", {GetScriptWrapper(texture)});

    const PropertySheet* sheet = GetGlobalPropertySheet(0);
    ASSERT_NE(sheet, nullptr);
    // The sheet is keyed by property ID and Find gives null for a value that was not set, hence
    // the fatal check before each use.
    const float* value = sheet->GetFloats().Find(FastPropertyName("_GlobalFloat").GetIndex());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 2.5f);
    const Vector4f* color = sheet->GetVectors().Find(FastPropertyName("_GlobalColor").GetIndex());
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(*color, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    const int matrixID = FastPropertyName("_GlobalMatrix").GetIndex();
    const Matrix4x4f* matrix = sheet->GetMatrices().Find(matrixID);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->Get(1, 3), 7.0f);

    const TexEnv* bound = sheet->FindTexEnv(FastPropertyName("_GlobalTex").GetIndex());
    ASSERT_NE(bound, nullptr);
    // The environment refers to its texture by instance ID, not by pointer.
    EXPECT_EQ(bound->GetTexture(), texture->GetInstanceID());
    // Names the global values did not hold get an environment of their own.
    const TexEnv* generated = sheet->FindTexEnv(FastPropertyName("_NoSuchGlobalTex").GetIndex());
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->GetTexGen(), 4);
    const TexEnv* named = sheet->FindTexEnv(FastPropertyName("_OtherGlobalTex").GetIndex());
    ASSERT_NE(named, nullptr);
    // The environment names its matrix by property ID, here that of the global matrix set by the
    // same script.
    EXPECT_EQ(named->GetMatrixProperty(), matrixID);
    EXPECT_FALSE(named->IsIdentity());

    const std::uint64_t keywords = GetEnabledShaderKeywords();
    // Each keyword has one bit in a 64-bit mask. The shifted 1 must be 64 bits wide too, or an
    // index of 32 or more would be lost.
    EXPECT_NE(keywords & (std::uint64_t{1} << GetShaderKeywordIndex("TEST_KEYWORD_ON")), 0u);
    EXPECT_EQ(keywords & (std::uint64_t{1} << GetShaderKeywordIndex("TEST_KEYWORD_OFF")), 0u);
    // Keywords are global, so the one the script left on is turned off again for later tests.
    DisableShaderKeyword(GetShaderKeywordIndex("TEST_KEYWORD_ON"));

    EXPECT_EQ(CallForText("GlobalNullTexture"), "NullReferenceException");
    DestroySingleObject(texture);
}

// Each letter writes one record: f a float, v a vector, c a colour, m a matrix, and x clears the
// block. From the sizes a float takes 12 bytes, a vector or colour 24 and a matrix 72.
TEST_F(MaterialScriptsTest, PropertyBlocksHold144BytesOfRecords)
{
    struct Case
    {
        const char* records;
        int usedBytes;
    };
    // A record that does not fit is dropped whole and the block stays as it was: thirteen floats
    // would need 156 bytes and stay at 144. In "mmxf" the block fills up, is cleared to 0 and then
    // takes one float, which makes 12.
    const Case cases[] = {
        {"ffffffffffff", 144},  // twelve floats fill it
        {"fffffffffffff", 144}, // the thirteenth is dropped
        {"mm", 144},            // two matrices fill it exactly
        {"mmf", 144},           // and a float after them is dropped
        {"vvvvvv", 144},        // six vectors
        {"cvcvcvc", 144},       // colours are vectors: the seventh is dropped
        {"mmxf", 12},           // Clear makes room again
        {"", 0},
    };
    for (const Case& test : cases)
    {
        MonoObject* block = CallMaterials("Block", {Text(test.records)});
        ASSERT_NE(block, nullptr);
        ScriptMaterialPropertyBlock* native = BlockOf(block);
        // Fatal, as the next line reads the native block through this pointer.
        ASSERT_NE(native, nullptr) << test.records;
        EXPECT_EQ(native->block.GetUsedBytes(), test.usedBytes) << test.records;
    }
    // A script that gave its block back gets exceptions, not a crash; giving it back twice
    // frees it once.
    EXPECT_EQ(CallForText("DestroyedBlock"), "NullReferenceException NullReferenceException");
}
} // namespace
