/*
 * Links lists of vertex shader snippets into vs_2_0 assembly and checks the text and the returned
 * bit mask of needs. Add takes a snippet, the name of the value it reads (null when none is named)
 * and a texture unit, or -1 for a snippet without one; PatchVertexShaderText then turns the
 * finished list into text. Small lists are compared with the whole text, because register numbers
 * and instruction order are part of the result; larger ones are checked by fragments and limits.
 */
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include <gtest/gtest.h>

namespace
{
const VertexShaderSnippet& Snippet(VertexShaderSnippetID id)
{
    return GetVertexShaderSnippet(id);
}
} // namespace

// Input registers run without gaps: position v0, colour v1, UV0 v2. The source loads v2 into r0
// and the copy reads r0, so the name "UV0" is what ties the two entries together.
TEST(VertexShaderLinker, UnlitVertexColourAndOneUnitFromTheFirstUVSet)
{
    VertexShaderSnippetList list;
    list.Add(Snippet(kSnippetPositionTransform), nullptr, -1);
    list.Add(Snippet(kSnippetVertexColor), nullptr, -1);
    list.Add(Snippet(kSnippetUV0), nullptr, -1);
    list.Add(Snippet(kSnippetCoordinateCopy), "UV0", 0);
    std::string text;
    EXPECT_EQ(PatchVertexShaderText(list, text), 0x1u);
    EXPECT_EQ(text, "vs_2_0\n"
                    "dcl_position v0\n"
                    "dcl_color v1\n"
                    "dcl_texcoord0 v2\n"
                    "\n"
                    "dp4 oPos.x, v0, c0\n"
                    "dp4 oPos.y, v0, c1\n"
                    "dp4 oPos.z, v0, c2\n"
                    "dp4 oPos.w, v0, c3\n"
                    "\n"
                    "mov oD0, v1\n"
                    "\n"
                    "mov r0, v2\n"
                    "\n"
                    "mov oT0, r0\n");
}

// Four adds grow to eight entries: the sphere map brings in the reflection, view vector, camera
// position and camera normal, each placed ahead of the entry that reads it. A temporary is reused
// once its last reader is past, as when REFL takes r1 over from CPOS after VIEW has read it.
TEST(VertexShaderLinker, SphereMapWithATwoComponentMatrixPullsInItsValues)
{
    VertexShaderSnippetList list;
    list.Add(Snippet(kSnippetPositionTransform), nullptr, -1);
    list.Add(Snippet(kSnippetWhite), nullptr, -1);
    list.Add(Snippet(kSnippetSphereMap), nullptr, -1);
    list.Add(Snippet(kSnippetTransform2), "SPHR", 0);
    ASSERT_EQ(list.GetCount(), 8);
    const VertexShaderSnippetID order[] = {kSnippetPositionTransform, kSnippetWhite,      kSnippetCameraNormal,
                                           kSnippetCameraPosition,    kSnippetViewVector, kSnippetReflection,
                                           kSnippetSphereMap,         kSnippetTransform2};
    // Compares addresses, so GetVertexShaderSnippet has to return the same object for an id on
    // each call, and the list has to refer to that object and not to a copy.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list.GetEntry(i).snippet, &Snippet(order[i])) << i;

    std::string text;
    // 0x4f has five bits set, and the text reads five groups of constants: c0-c3, c4-c7, c8-c10,
    // the matrix from c12 (without c14, as only two components count) and c45.
    EXPECT_EQ(PatchVertexShaderText(list, text), 0x4fu);
    // CNOR r0, CPOS r1, VIEW r2, REFL r1, SPHR r0; scratch r2 for the sphere map, r1 for
    // the transform.
    EXPECT_EQ(text, "vs_2_0\n"
                    "dcl_position v0\n"
                    "dcl_normal v1\n"
                    "\n"
                    "dp4 oPos.x, v0, c0\n"
                    "dp4 oPos.y, v0, c1\n"
                    "dp4 oPos.z, v0, c2\n"
                    "dp4 oPos.w, v0, c3\n"
                    "\n"
                    "mov oD0, c45.z\n"
                    "\n"
                    "mul r0, v1.y, c9\n"
                    "mad r0, c8, v1.x, r0\n"
                    "mad r0, c10, v1.z, r0\n"
                    "\n"
                    "mul r1, v0.y, c5\n"
                    "mad r1, c4, v0.x, r1\n"
                    "mad r1, c6, v0.z, r1\n"
                    "mad r1, c7, v0.w, r1\n"
                    "\n"
                    "dp3 r2.w, r1, r1\n"
                    "rsq r2.w, r2.w\n"
                    "mul r2, -r1, r2.w\n"
                    "\n"
                    "mov r1.xyz, r2\n"
                    "dp3 r1.w, r1, r0\n"
                    "add r1.w, r1.w, r1.w\n"
                    "mad r1.xyz, r1.w, r0, -r1\n"
                    "\n"
                    "mul r2.xy, r1, r1\n"
                    "add r0.w, r2.y, r2.x\n"
                    "add r0.z, r1.z, c45.z\n"
                    "mad r0.z, r0.z, r0.z, r0.w\n"
                    "mul r0.z, r0.z, c45.y\n"
                    "rsq r0.z, r0.z\n"
                    "mad r0.xy, r1, r0.z, c45.w\n"
                    "\n"
                    "mul r1, r0.y, c13\n"
                    "mad r1, c12, r0.x, r1\n"
                    "add oT0, c15, r1\n");
}

// Six adds leave four entries: the position, one UV0, one transform for unit 2 and the copy for
// unit 0. A repeat with the same snippet, name and unit adds nothing, while the transform and the
// copy both stay and read the same r0.
TEST(VertexShaderLinker, SourcesAreSharedAndOutputsAreNot)
{
    VertexShaderSnippetList list;
    list.Add(Snippet(kSnippetPositionTransform), nullptr, -1);
    list.Add(Snippet(kSnippetUV0), nullptr, -1);
    list.Add(Snippet(kSnippetUV0), nullptr, -1);
    list.Add(Snippet(kSnippetTransform3), "UV0", 2);
    list.Add(Snippet(kSnippetTransform3), "UV0", 2);
    list.Add(Snippet(kSnippetCoordinateCopy), "UV0", 0);
    EXPECT_EQ(list.GetCount(), 4);
    std::string text;
    EXPECT_EQ(PatchVertexShaderText(list, text), 0x9u);
    // The matrix of a unit starts at c12 + 4 * unit, so unit 2 uses c20 to c23.
    EXPECT_NE(text.find("add oT2, c23, r1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mad r1, c20, r0.x, r1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mov oT0, r0\n"), std::string::npos) << text;
    // A $ starts a placeholder in snippet text; one left over would be a register that was never
    // filled in.
    EXPECT_EQ(text.find('$'), std::string::npos) << text;
}

TEST(VertexShaderLinker, TheLargestKeyLinksWithinEightRegisters)
{
    // Three light kinds with specular, a vertex colour, and eight units of every source.
    VertexShaderSnippetList list;
    list.Add(Snippet(kSnippetPositionTransform), nullptr, -1);
    list.Add(Snippet(kSnippetDiffuseSpecularStart), nullptr, -1);
    list.Add(Snippet(kSnippetDirectionalLightsSpecular), nullptr, -1);
    list.Add(Snippet(kSnippetPointLightsSpecular), nullptr, -1);
    list.Add(Snippet(kSnippetSpotLightsSpecular), nullptr, -1);
    list.Add(Snippet(kSnippetAmbientDiffuseFromVertexColor), nullptr, -1);
    list.Add(Snippet(kSnippetSpecularOutByVertexColor), nullptr, -1);
    const VertexShaderSnippetID sources[] = {kSnippetUV0,          kSnippetUV1,           kSnippetSphereMap,
                                             kSnippetObjectPosition, kSnippetCameraPosition, kSnippetReflection,
                                             kSnippetCameraNormal};
    const char* names[] = {"UV0", "UV1", "SPHR", "OPOS", "CPOS", "REFL", "CNOR"};
    for (int unit = 0; unit < 8; ++unit)
        list.Add(Snippet(sources[unit % 7]), nullptr, -1);
    const VertexShaderSnippetID outputs[] = {kSnippetCoordinateCopy, kSnippetTransform2, kSnippetTransform3};
    for (int unit = 0; unit < 8; ++unit)
        list.Add(Snippet(outputs[unit % 3]), names[unit % 7], unit);
    // The first 7 entries, 7 sources (unit 7 wraps round to UV0, already listed) and 8 outputs
    // make 22; the view vector that the reflection pulls in is the 23rd.
    EXPECT_LE(list.GetCount(), 23);
    std::string text;
    const std::uint32_t needs = PatchVertexShaderText(list, text);
    // Everything but the material diffuse, which the vertex colour replaces.
    EXPECT_EQ(needs, 0x3ffu & ~0x80u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('$'), std::string::npos);
    // vs_2_0 has twelve temporaries, r0 to r11. Staying within eight means that none of the last
    // four appears in the text.
    for (int reg = 8; reg < 12; ++reg)
    {
        // Appended rather than a one-letter literal plus a temporary string, which gcc 12
        // warns about falsely (-Wrestrict, inside the string's copy) when it optimises.
        std::string name(1, 'r');
        name += std::to_string(reg);
        EXPECT_EQ(text.find(name), std::string::npos) << reg;
    }
    // Unit 7 ends at 12 + 4 * 7 + 3 = c43.
    EXPECT_NE(text.find("add oT7, c43,"), std::string::npos);
}

TEST(VertexShaderLinker, TokensAndReplacement)
{
    const char* cursor = "CNOR CPOS VIEW";
    EXPECT_EQ(NextSnippetToken(cursor), "CNOR");
    EXPECT_EQ(NextSnippetToken(cursor), "CPOS");
    EXPECT_EQ(NextSnippetToken(cursor), "VIEW");
    EXPECT_EQ(NextSnippetToken(cursor), "");
    // The replacement contains the pattern, so the search has to go on after the inserted text:
    // three occurrences become six, while rescanning the insertion would never end.
    std::string text = "$A $A$A";
    ReplaceAllOccurrences(text, "$A", "$A$A");
    EXPECT_EQ(text, "$A$A $A$A$A$A");
}
