/*
 * Applies pass states to a device that records its calls, then compares the calls and their values
 * with what the state should send. A state holds literals or property names, and Apply looks the
 * names up in the current shader's active sheet and the two global sheets. The usual order is
 * therefore to fill the sheets, make the shader current, clear the recorded calls, apply and read
 * the calls. The current shader, global sheets, state flags and default state outlive a single
 * test, so the tests that change them put them back. The remaining tests cover blend capabilities,
 * copying and the state a parse starts from.
 */
#include "External/vexil/Library/PassState.h"
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using PassStateTest = VexilTest;

TEST_F(PassStateTest, ApplySendsTheStateInItsOrderWithValuesResolved)
{
    std::unique_ptr<IntShader> shader = ParseShader(R"(
        Shader "S" { Properties { _Cutoff ("Cutoff", Float) = 0.25 _Tint ("Tint", Color) = (0.5, 0, 0, 1) }
            SubShader { Pass {
                Fog { Mode Linear Range 2, [_Cutoff] Density 3 Color (1, 1, 1, 1) }
                ZTest Greater ZWrite On Offset 1, 2 ColorMask RB AlphaTest Less [_Cutoff] AlphaToMask On Cull Front
                Blend DstColor Zero Lighting On SeparateSpecular On ColorMaterial Emission
                Material { Ambient (0.1, 0, 0) Diffuse [_Tint] Specular (0.3, 0, 0) Emission (0.4, 0, 0) Shininess 0.7 }
                Color [_Tint] BlendColor (0, 0, 1)
            } } })");
    ASSERT_NE(shader, nullptr);
    // The shader's own sheet holds the defaults of _Cutoff and _Tint, and Apply finds them only
    // while this shader is current.
    SetCurrentShader(shader.get());
    m_Device->calls.clear();
    const Pass& pass = *shader->GetSubShaders()[0]->GetPasses()[0];
    EXPECT_TRUE(pass.Apply());
    // The order is Apply's, not the text's: ColorMask is written after Offset and before
    // AlphaTest, but Blend and Color follow the culling and material calls. _Cutoff's 0.25 shows
    // up twice, as the end of the fog range and as the alpha reference. SetMaterial is recorded
    // with the first component of each colour, so its 0.5 is _Tint's red, followed at the end by
    // the shininess. BlendColor was given three components, and the fourth became 1.
    const std::vector<GfxDeviceCall> expected = {
        {"SetGpuPrograms", {-1, 0, -1, 0}},
        {"EnableFog", {1, 2, 0.25f, 3, 1, 1, 1, 1}},
        {"SetDepthState", {1, 5}},
        {"SetDepthOffset", {1, 2}},
        {"SetColorMask", {10}},
        {"SetAlphaTest", {2, 0.25f, 1}},
        {"SetCullMode", {1}},
        {"SetBlendFunc", {2, 0}},
        {"SetLighting", {1, 1}},
        {"SetColorMaterial", {4}},
        {"SetMaterial", {0.1f, 0.5f, 0.3f, 0.4f, 0.7f}},
        {"SetColor", {0.5f, 0, 0, 1}},
        {"SetBlendColor", {0, 0, 1, 1}},
    };
    EXPECT_EQ(m_Device->calls, expected);
    // The shader is destroyed at the end of the test, so it must not stay current.
    SetCurrentShader(nullptr);
}

TEST_F(PassStateTest, FogModeFromAPropertyAndTheStateFlags)
{
    std::unique_ptr<IntShader> shader =
        ParseShader("Shader \"S\" { SubShader { Pass { Fog { Mode [_FogMode] } ColorMask 0 } } }");
    ASSERT_NE(shader, nullptr);
    SetCurrentShader(shader.get());
    const Pass& pass = *shader->GetSubShaders()[0]->GetPasses()[0];
    struct Case
    {
        float value;
        const char* call;
    };
    // The property's value is cut to a whole mode, so 2.7 is mode 2 and not 3, while 5 and -0.5
    // name no mode to enable and turn fog off.
    for (const Case& c : {Case{2.7f, "EnableFog"}, Case{5.0f, "DisableFog"}, Case{-0.5f, "DisableFog"},
                          Case{1.0f, "EnableFog"}})
    {
        // The shader declares no _FogMode, so the lookup falls through to global sheet 0.
        GetGlobalPropertySheet(0)->SetFloat(PropertyID("_FogMode"), c.value);
        m_Device->calls.clear();
        pass.Apply();
        ASSERT_GE(m_Device->calls.size(), 2u);
        // Call 0 is SetGpuPrograms, which is sent even for a pass without programs, so the fog
        // call is at index 1.
        EXPECT_EQ(m_Device->calls[1].name, c.call) << c.value;
        if (c.value == 2.7f)
        {
            EXPECT_EQ(m_Device->calls[1].values[0], 2.0f);
        }
    }

    // Without the fog and colour-mask bits the pass leaves both alone; lighting off sends
    // no material.
    ClearShaderStateFlags(kShaderStateApplyFog | kShaderStateApplyColorMask);
    m_Device->calls.clear();
    pass.Apply();
    const std::vector<std::string> names = m_Device->Names();
    EXPECT_EQ(names, (std::vector<std::string>{"SetGpuPrograms", "SetDepthState", "SetDepthOffset", "SetAlphaTest",
                                               "SetCullMode", "SetBlendFunc", "SetLighting", "SetColorMaterial",
                                               "SetColor", "SetBlendColor"}));
    SetShaderStateFlags(kShaderStateApplyFog | kShaderStateApplyColorMask);
    // All bits are set again, which shows that clearing two flags left the others alone. Later
    // tests count on the full set.
    EXPECT_EQ(GetShaderStateFlags(), ~0u);
    SetCurrentShader(nullptr);
}

// Values come from the current shader's active sheet first, then global sheet 1, then
// global sheet 0; without a current shader every property reads 0.
TEST_F(PassStateTest, PropertiesResolveThroughTheActiveSheetThenGlobalSheetsOneAndZero)
{
    const int number = PropertyID("_ResolvedNumber");
    const int vector = PropertyID("_ResolvedVector");
    // The state uses properties in three ways: a single number, a whole vector, and one component
    // of a vector whose other components are literal or default.
    PassState state;
    state.alphaReference.SetPropertyName(number);
    state.color.vectorProperty = vector;
    state.blendColor.components[0].SetLiteral(0.5f);
    state.blendColor.components[1].SetPropertyName(number); // the last two keep their defaults, 0 and 1

    // The enumerators index the sheets array below, so both must keep the same order.
    enum Holder
    {
        kActive,
        kGlobal1,
        kGlobal0
    };
    struct Case
    {
        const char* name;
        // The holders are listed in order of precedence, so the right one always holds 1. If
        // global sheet 0 won over global sheet 1 in the {kGlobal1, kGlobal0} case, the state would
        // send 2.
        std::vector<Holder> holders; // given the values 1, 2, 3 in this order
        bool withShader;
        float expected;
    };
    const Case cases[] = {
        {"active sheet", {kActive}, true, 1},
        {"global sheet 1", {kGlobal1}, true, 1},
        {"global sheet 0", {kGlobal0}, true, 1},
        {"active before both globals", {kActive, kGlobal1, kGlobal0}, true, 1},
        {"global 1 before global 0", {kGlobal1, kGlobal0}, true, 1},
        {"nowhere", {}, true, 0},
        {"no current shader", {kGlobal1, kGlobal0}, false, 0},
    };
    PropertySheet* const saved[2] = {GetGlobalPropertySheet(0), GetGlobalPropertySheet(1)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IntShader> shader = ParseShader("Shader \"S\" { SubShader { Pass { } } }");
        ASSERT_NE(shader, nullptr);
        PropertySheet global0;
        PropertySheet global1;
        SetGlobalPropertySheet(0, &global0);
        SetGlobalPropertySheet(1, &global1);
        PropertySheet* const sheets[] = {&shader->GetDefaultSheet(), &global1, &global0};
        float value = 1.0f;
        for (Holder holder : c.holders)
        {
            sheets[holder]->SetFloat(number, value);
            sheets[holder]->SetVector(vector, {value, -value, 2 * value, 1});
            value += 1.0f;
        }
        SetCurrentShader(c.withShader ? shader.get() : nullptr);
        m_Device->calls.clear();
        // The same state runs through all the cases without being told to forget, so it must also
        // notice that the sheets of the case before are gone.
        state.Apply();
        // The calls are already recorded, so everything is detached here, before an assertion
        // below can leave the test while the shared pointers still refer to this round's shader
        // and sheets.
        SetCurrentShader(nullptr);
        SetGlobalPropertySheet(0, saved[0]);
        SetGlobalPropertySheet(1, saved[1]);

        auto sent = [this](const std::string& name) {
            for (const GfxDeviceCall& call : m_Device->calls)
            {
                if (call.name == name)
                    return call.values;
            }
            ADD_FAILURE() << name << " not sent";
            return std::vector<float>{};
        };
        const float e = c.expected;
        const std::vector<float> alphaTest = sent("SetAlphaTest");
        ASSERT_EQ(alphaTest.size(), 3u);
        EXPECT_EQ(alphaTest[1], e);
        // A vector found nowhere reads 0 in all four components, including the last, which is 1 in
        // the sheets.
        EXPECT_EQ(sent("SetColor"), (std::vector<float>{e, -e, 2 * e, e == 0 ? 0.0f : 1.0f}));
        EXPECT_EQ(sent("SetBlendColor"), (std::vector<float>{0.5f, e, 0, 1}));
    }
}

// A state applied again keeps where it found its values, and must still send what the
// sheets hold now: values changed in place or through a built-in slot, entries added,
// another active sheet, a sheet made anew where an old one was.
TEST_F(PassStateTest, RepeatedApplicationsFollowTheSheets)
{
    const int number = PropertyID("_FollowedNumber");
    const int vector = PropertyID("_FollowedVector");
    std::unique_ptr<IntShader> shader = ParseShader("Shader \"S\" { SubShader { Pass { } } }");
    ASSERT_NE(shader, nullptr);
    PassState state;
    state.alphaReference.SetPropertyName(number);
    state.color.vectorProperty = vector;
    state.blendColor.components[2].SetPropertyName(number);
    SetCurrentShader(shader.get());
    // Alpha reference, the colour's first component, the blend colour's third.
    auto sent = [&]() {
        // The values come back in the order Apply sends the calls: alpha test, colour, blend
        // colour.
        m_Device->calls.clear();
        state.Apply();
        std::vector<float> values;
        for (const GfxDeviceCall& call : m_Device->calls)
        {
            if (call.name == "SetAlphaTest")
                values.push_back(call.values.at(1));
            else if (call.name == "SetColor")
                values.push_back(call.values.at(0));
            else if (call.name == "SetBlendColor")
                values.push_back(call.values.at(2));
        }
        return values;
    };
    using Values = std::vector<float>;
    // Applied first with no entry to find, so the state has to notice the entries added
    // afterwards.
    EXPECT_EQ(sent(), (Values{0, 0, 0}));
    PropertySheet& sheet = shader->GetDefaultSheet();
    sheet.SetFloat(number, 1);
    sheet.SetVector(vector, {2, 0, 0, 1});
    EXPECT_EQ(sent(), (Values{1, 2, 1}));
    sheet.SetFloat(number, 3);
    sheet.SetVector(vector, {4, 0, 0, 1});
    EXPECT_EQ(sent(), (Values{3, 4, 3}));

    // The built-in slot is the only entry of a fresh sheet, written through its pointer.
    PropertySheet slots;
    slots.CreateBuiltinVectorSlot(0);
    ASSERT_EQ(slots.GetVectors().size(), 1u);
    state.diffuse.vectorProperty = slots.GetVectors().begin()->first;
    // The state has already been applied, so a property assigned to it directly takes effect only
    // after it forgets what it resolved.
    state.ForgetResolvedValues();
    shader->SetActiveSheet(&slots);
    // SetMaterial is sent only with lighting on, and its value at index 1 is the diffuse colour's
    // first component.
    state.lighting = true;
    auto diffuse = [&]() {
        m_Device->calls.clear();
        state.Apply();
        for (const GfxDeviceCall& call : m_Device->calls)
        {
            if (call.name == "SetMaterial")
                return call.values.at(1);
        }
        ADD_FAILURE() << "no material sent";
        return -1.0f;
    };
    EXPECT_EQ(diffuse(), 1.0f);
    // This write goes around SetVector, so the state must read the slot afresh and not keep a
    // copied value.
    slots.GetBuiltinVectorSlot(0)->x = 6;
    EXPECT_EQ(diffuse(), 6.0f);
    state.lighting = false;

    // Another active sheet without the vector: it comes from nowhere, so reads 0.
    PropertySheet other;
    other.SetFloat(number, 5);
    shader->SetActiveSheet(&other);
    EXPECT_EQ(sent(), (Values{5, 0, 5}));

    // A sheet destroyed and another made at its address.
    std::optional<PropertySheet> place;
    place.emplace().SetFloat(number, 7);
    shader->SetActiveSheet(&*place);
    EXPECT_EQ(sent(), (Values{7, 0, 7}));
    // The shader's active sheet pointer stays the same throughout, so the address alone can't tell
    // the new sheet from the old one. Nothing may be applied between the reset and the emplace,
    // while no sheet lives there.
    place.reset();
    place.emplace().SetFloat(number, 8);
    EXPECT_EQ(sent(), (Values{8, 0, 8}));

    // A literal set after the state was applied shows once the state forgets its values.
    state.alphaReference.SetLiteral(0.5f);
    state.ForgetResolvedValues();
    EXPECT_EQ(sent(), (Values{0.5f, 0, 8}));

    // The sheets made in this test are destroyed before the shader is, so its own sheet becomes
    // active again first.
    shader->SetActiveSheet(&sheet);
    SetCurrentShader(nullptr);
}

TEST_F(PassStateTest, BlendFactorsNeedTheirCapabilities)
{
    struct Case
    {
        int source;
        int destination;
        bool blendColor;
        bool blendSquare;
        bool supported;
    };
    // What a factor needs depends on its side: 3 as a source requires hasBlendSquare, but as a
    // destination it requires neither capability. Source 11 is refused even with hasBlendSquare,
    // so one capability doesn't stand in for the other.
    const Case cases[] = {
        {2, 0, false, false, true},  {3, 0, false, false, false}, {3, 0, false, true, true},
        {6, 0, false, false, false}, {1, 2, false, false, false}, {1, 4, false, true, true},
        {1, 3, false, false, true},  {11, 0, false, true, false}, {1, 14, true, false, true},
    };
    for (const Case& c : cases)
    {
        gGraphicsCaps.hasBlendColor = c.blendColor;
        gGraphicsCaps.hasBlendSquare = c.blendSquare;
        PassState state;
        state.blendSource = c.source;
        state.blendDestination = c.destination;
        EXPECT_EQ(state.IsStateSupported(), c.supported) << c.source << " " << c.destination;
    }
    PassState unsupported;
    unsupported.programUnsupported = true;
    EXPECT_FALSE(unsupported.IsStateSupported());
}

TEST_F(PassStateTest, CopiesKeepEverythingButTheName)
{
    PassState parent;
    parent.name = "PARENT";
    parent.tags["Queue"] = "Overlay";
    parent.channels.Bind(0, 1);
    parent.cullMode = 0;
    PassState child(parent);
    EXPECT_EQ(child.name, "");
    // The tag was stored as "Queue", so finding it as "QUEUE" shows that the copied tags still
    // ignore case.
    EXPECT_EQ(child.tags.at("QUEUE"), "Overlay");
    EXPECT_EQ(child.channels.GetSourceForTarget(1), 0);
    EXPECT_EQ(child.cullMode, 0);
    // The default cull mode is 2, so the 0 found in the child above can only have come from its
    // parent.
    PassState defaults;
    EXPECT_EQ(defaults.cullMode, 2);
    EXPECT_EQ(defaults.depthCompare, 4);
    EXPECT_EQ(defaults.fogMode, 0);
    EXPECT_EQ(defaults.color.Resolve(), (Vector4f{0, 0, 0, 1}));
}

TEST_F(PassStateTest, TheDefaultStateDropsItsBindingsAndIsWhereParsesStart)
{
    // Before the base state is installed a parse starts from the plain defaults.
    std::unique_ptr<IntShader> plain = ParseShader("Shader \"S\" { SubShader { Pass { } } }");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSubShaders()[0]->GetPasses()[0]->cullMode, 2);
    EXPECT_EQ(plain->GetSubShaders()[0]->GetPasses()[0]->fogMode, 0);

    PassState state;
    state.cullMode = 0;
    state.channels.Bind(0, 1);
    // Cull mode 0 differs from the 2 that the first parse gave, so a pass that has it must have
    // started from this state.
    SetDefaultPassState(&state);
    std::unique_ptr<IntShader> shader = ParseShader("Shader \"S\" { SubShader { Pass { } } }");
    ASSERT_NE(shader, nullptr);
    Pass& pass = *shader->GetSubShaders()[0]->GetPasses()[0];
    EXPECT_EQ(pass.cullMode, 0);
    // The pass's own bindings are the defaults its channel fix-up made, not the state's.
    EXPECT_EQ(pass.channels.GetTargetMask(), 1u << 1);
    // Without this, later parses would go on starting from this test's state.
    SetDefaultPassState(nullptr);
}
} // namespace
