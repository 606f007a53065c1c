/*
 * Holds the shader assembly pieces and builds the ordered list that PatchVertexShaderText links.
 * Pieces pass results on through named values such as $O_CPOS, and Add places the producers of
 * CPOS, CNOR, VIEW and REFL ahead of their readers. Other values are left to the caller: a start
 * snippet must be added before the light loops that add to DIFF or SPEC, and a UV snippet before a
 * copy or transform that names it. Snippets are found by enum value, so the table must keep the
 * order of VertexShaderSnippetID.
 */
#include "Runtime/GfxDevice/d3d/VertexShaderSnippets.h"

#include <cstring>

// Pieces the light loops share, joined into each loop's text by the compiler.
// The loop over one kind of light: a0.x walks its four-register records from c48's entry.
#define LIGHT_LOOP_HEAD(start, counter)                                                                            \
    "mov $O_CNOR.w, c48." start "\n"                                                                             \
    "rep " counter "\n"                                                                                           \
    "  mova a0.x, $O_CNOR.w\n"
// The loop offset is kept in $O_CNOR.w, which is free because the normal is only read through its
// xyz; nothing else may be stored there while lights run. c45.y is 4, the step from one light's
// record to the next. If c48.z is 8 and i2 counts 2, the point loop runs with a0.x at 8 and then
// 12, so it reads c68 to c71 and then c72 to c75. The step must stay equal to the record size, or
// c60 to c63 would mix two lights.
#define LIGHT_LOOP_TAIL                                                                                            \
    "  add $O_CNOR.w, $O_CNOR.w, c45.y\n"                                                                         \
    "endrep\n"
// $TMP1.xyz: the unit vector towards a positional light; $TMP0.w its squared distance.
#define LIGHT_DIRECTION_TO_LIGHT                                                                                   \
    "  add $TMP1.xyz, -$O_CPOS, c60[a0.x]\n"                                                                      \
    "  dp3 $TMP0.w, $TMP1, $TMP1\n"                                                                               \
    "  rsq $TMP1.w, $TMP0.w\n"                                                                                    \
    "  mul $TMP1.xyz, $TMP1, $TMP1.w\n"
// $TMP1.w: the half-vector term raised to the material's power, times $TMP0.w.
#define LIGHT_SPECULAR_POWER                                                                                       \
    "  dp3 $TMP1.w, $TMP1, $O_CNOR\n"                                                                             \
    "  max $TMP1.w, $TMP1.w, c45.x\n"                                                                             \
    "  pow $TMP1.w, $TMP1.w, c47.w\n"                                                                             \
    "  mul $TMP1.w, $TMP1.w, $TMP0.w\n"

namespace
{
constexpr std::uint32_t kDependsCPOS = 1 << 0;
// The light loops take the cosine between CNOR and the light direction, and a 0 or 1 flag from slt
// or sge cancels light from behind the surface. They write only the xyz of DIFF, so the alpha of 1
// set by the start snippet (c45.xxxz is 0, 0, 0, 1) lasts until a closing colour snippet
// multiplies it by c46 or the vertex colour.
constexpr std::uint32_t kDependsCNOR = 1 << 1;
// VIEW is the unit vector from the vertex to the camera, which sits at the origin of camera space.
// The specular loops add it to the unit light direction and normalize the sum to get the half
// vector. Its cosine with the normal is raised to at least 0 before pow, because pow works on the
// absolute value and would otherwise turn a negative cosine into a highlight.
constexpr std::uint32_t kDependsVIEW = 1 << 2;
// REFL is 2 * (VIEW . CNOR) * CNOR - VIEW, so it needs both. The sphere map scales its x and y by
// 1 / sqrt(4 * (x * x + y * y + (z + 1) * (z + 1))) and adds 0.5. For a REFL of (0, 0, 1) the root
// is of 16, the scale 0.25, and the coordinate lands on the centre, (0.5, 0.5).
constexpr std::uint32_t kDependsREFL = 1 << 3;

// The lines are used exactly as they stand, each ending in a line feed.
const VertexShaderSnippet kSnippets[kVertexShaderSnippetCount] = {
    // position transform
    {kVSInputPosition, 0x1, 0, false, 0, nullptr, nullptr,
        "dp4 oPos.x, $IPOS, c0\n"
        "dp4 oPos.y, $IPOS, c1\n"
        "dp4 oPos.z, $IPOS, c2\n"
        "dp4 oPos.w, $IPOS, c3\n"},
    // object position
    {kVSInputPosition, 0, 0, false, 0, nullptr, "OPOS",
        "mov $O_OPOS, $IPOS\n"},
    // camera-space position
    {kVSInputPosition, 0x2, 0, false, 0, nullptr, "CPOS",
        "mul $O_CPOS, $IPOS.y, c5\n"
        "mad $O_CPOS, c4, $IPOS.x, $O_CPOS\n"
        "mad $O_CPOS, c6, $IPOS.z, $O_CPOS\n"
        "mad $O_CPOS, c7, $IPOS.w, $O_CPOS\n"},
    // camera-space normal
    {kVSInputNormal, 0x4, 0, false, 0, nullptr, "CNOR",
        "mul $O_CNOR, $INOR.y, c9\n"
        "mad $O_CNOR, c8, $INOR.x, $O_CNOR\n"
        "mad $O_CNOR, c10, $INOR.z, $O_CNOR\n"},
    // view vector
    {0, 0, kDependsCPOS, false, 0, "CPOS", "VIEW",
        "dp3 $O_VIEW.w, $O_CPOS, $O_CPOS\n"
        "rsq $O_VIEW.w, $O_VIEW.w\n"
        "mul $O_VIEW, -$O_CPOS, $O_VIEW.w\n"},
    // reflection vector
    {0, 0, kDependsCNOR | kDependsVIEW, false, 0, "CNOR VIEW", "REFL",
        "mov $O_REFL.xyz, $O_VIEW\n"
        "dp3 $O_REFL.w, $O_REFL, $O_CNOR\n"
        "add $O_REFL.w, $O_REFL.w, $O_REFL.w\n"
        "mad $O_REFL.xyz, $O_REFL.w, $O_CNOR, -$O_REFL\n"},
    // sphere map
    {0, 0x40, kDependsREFL, false, 1, "REFL", "SPHR",
        "mul $TMP0.xy, $O_REFL, $O_REFL\n"
        "add $O_SPHR.w, $TMP0.y, $TMP0.x\n"
        "add $O_SPHR.z, $O_REFL.z, c45.z\n"
        "mad $O_SPHR.z, $O_SPHR.z, $O_SPHR.z, $O_SPHR.w\n"
        "mul $O_SPHR.z, $O_SPHR.z, c45.y\n"
        "rsq $O_SPHR.z, $O_SPHR.z\n"
        "mad $O_SPHR.xy, $O_REFL, $O_SPHR.z, c45.w\n"},
    // first UV set
    {kVSInputUV0, 0, 0, false, 0, nullptr, "UV0",
        "mov $O_UV0, $IUV0\n"},
    // second UV set
    {kVSInputUV1, 0, 0, false, 0, nullptr, "UV1",
        "mov $O_UV1, $IUV1\n"},
    // coordinate copy
    {0, 0, 0, false, 0, "$0", nullptr,
        "mov oT$PARAM, $I_0\n"},
    // two-component transform
    {0, 0x8, 0, true, 1, "$0", nullptr,
        "mul $TMP0, $I_0.y, $TMPARAM1\n"
        "mad $TMP0, $TMPARAM0, $I_0.x, $TMP0\n"
        "add oT$PARAM, $TMPARAM3, $TMP0\n"},
    // three-component transform
    {0, 0x8, 0, true, 1, "$0", nullptr,
        "mul $TMP0, $I_0.y, $TMPARAM1\n"
        "mad $TMP0, $TMPARAM0, $I_0.x, $TMP0\n"
        "mad $TMP0, $TMPARAM2, $I_0.z, $TMP0\n"
        "add oT$PARAM, $TMPARAM3, $TMP0\n"},
    // vertex colour out
    {kVSInputColor, 0, 0, false, 0, nullptr, nullptr,
        "mov oD0, $ICOL\n"},
    // diffuse start
    {0, 0x40, 0, false, 0, nullptr, "DIFF",
        "mov $O_DIFF, c45.xxxz\n"},
    // directional lights
    {0, 0x240, kDependsCNOR, false, 1, "CNOR", "DIFF",
        LIGHT_LOOP_HEAD("y", "i1")
        "  dp3 $TMP0.x, $O_CNOR, c61[a0.x]\n"
        "  slt $TMP0.w, c45.x, $TMP0.x\n"
        "  mul $TMP0.xyz, $TMP0.x, c62[a0.x]\n"
        "  mad $O_DIFF.xyz, $TMP0.w, $TMP0, $O_DIFF\n"
        LIGHT_LOOP_TAIL},
    // point lights
    {0, 0x240, kDependsCPOS | kDependsCNOR, false, 3, "CNOR CPOS", "DIFF",
        LIGHT_LOOP_HEAD("z", "i2")
        LIGHT_DIRECTION_TO_LIGHT
        "  dp3 $TMP1.x, $O_CNOR, $TMP1\n"
        "  slt $TMP1.y, c63[a0.x].z, $TMP0.w\n"
        "  mov $TMP1.z, c45.z\n"
        "  mad $TMP0.w, c63[a0.x].w, $TMP0.w, $TMP1.z\n"
        "  rcp $TMP0.w, $TMP0.w\n"
        "  mad $TMP0.w, $TMP1.y, -$TMP0.w, $TMP0.w\n"
        "  sge $TMP1.y, $TMP1.x, c45.x\n"
        "  mul $TMP2, $TMP1.x, c62[a0.x]\n"
        "  mul $TMP2, $TMP0.w, $TMP2\n"
        "  mad $O_DIFF.xyz, $TMP1.y, $TMP2, $O_DIFF\n"
        LIGHT_LOOP_TAIL},
    // spot lights
    {0, 0x240, kDependsCPOS | kDependsCNOR, false, 3, "CNOR CPOS", "DIFF",
        LIGHT_LOOP_HEAD("x", "i0")
        LIGHT_DIRECTION_TO_LIGHT
        "  dp3 $TMP1.w, $O_CNOR, $TMP1\n"
        "  dp3 $TMP1.x, $TMP1, c61[a0.x]\n"
        "  add $TMP1.x, $TMP1.x, -c63[a0.x].y\n"
        "  mul $TMP1.x, $TMP1.x, c63[a0.x].x\n"
        "  mov $TMP1.z, c45.z\n"
        "  mad $TMP1.y, c63[a0.x].w, $TMP0.w, $TMP1.z\n"
        "  rcp $TMP1.y, $TMP1.y\n"
        "  slt $TMP0.w, c63[a0.x].z, $TMP0.w\n"
        "  mad $TMP0.w, $TMP0.w, -$TMP1.y, $TMP1.y\n"
        "  max $TMP1.x, $TMP1.x, c45.x\n"
        "  min $TMP1.x, $TMP1.x, c45.z\n"
        "  mul $TMP0.w, $TMP0.w, $TMP1.x\n"
        "  sge $TMP1.x, $TMP1.w, c45.x\n"
        "  mul $TMP2, $TMP1.w, c62[a0.x]\n"
        "  mul $TMP2, $TMP0.w, $TMP2\n"
        "  mad $O_DIFF.xyz, $TMP1.x, $TMP2, $O_DIFF\n"
        LIGHT_LOOP_TAIL},
    // diffuse and specular start
    {0, 0x40, 0, false, 0, nullptr, "DIFF SPEC",
        "mov $O_DIFF, c45.xxxz\n"
        "mov $O_SPEC, c45.x\n"},
    // directional lights with specular
    {0, 0x340, kDependsCNOR | kDependsVIEW, false, 2, "CNOR VIEW", "DIFF SPEC",
        LIGHT_LOOP_HEAD("y", "i1")
        "  mov $TMP0.xyz, c61[a0.x]\n"
        "  dp3 $TMP1.x, $O_CNOR, $TMP0\n"
        "  slt $TMP0.w, c45.x, $TMP1.x\n"
        "  mul $TMP1, $TMP1.x, c62[a0.x]\n"
        "  mad $O_DIFF.xyz, $TMP0.w, $TMP1, $O_DIFF\n"
        "  add $TMP0.xyz, $TMP0, $O_VIEW\n"
        "  nrm $TMP1.xyz, $TMP0\n"
        LIGHT_SPECULAR_POWER
        "  mad $O_SPEC.xyz, $TMP1.w, c62[a0.x], $O_SPEC\n"
        LIGHT_LOOP_TAIL},
    // point lights with specular
    {0, 0x340, kDependsCPOS | kDependsCNOR | kDependsVIEW, false, 3, "CNOR CPOS VIEW", "DIFF SPEC",
        LIGHT_LOOP_HEAD("z", "i2")
        LIGHT_DIRECTION_TO_LIGHT
        "  dp3 $TMP0.x, $O_CNOR, $TMP1\n"
        "  slt $TMP0.y, c63[a0.x].z, $TMP0.w\n"
        "  mov $TMP0.z, c45.z\n"
        "  mad $TMP0.w, c63[a0.x].w, $TMP0.w, $TMP0.z\n"
        "  rcp $TMP0.w, $TMP0.w\n"
        "  mad $TMP0.w, $TMP0.y, -$TMP0.w, $TMP0.w\n"
        "  sge $TMP0.y, $TMP0.x, c45.x\n"
        "  mul $TMP2, $TMP0.x, c62[a0.x]\n"
        "  mul $TMP2, $TMP0.w, $TMP2\n"
        "  mad $O_DIFF.xyz, $TMP0.y, $TMP2, $O_DIFF\n"
        "  add $TMP2.xyz, $TMP1, $O_VIEW\n"
        "  nrm $TMP1.xyz, $TMP2\n"
        LIGHT_SPECULAR_POWER
        "  mul $TMP1.w, $TMP1.w, $TMP0.y\n"
        "  mad $O_SPEC.xyz, $TMP1.w, c62[a0.x], $O_SPEC\n"
        LIGHT_LOOP_TAIL},
    // spot lights with specular
    {0, 0x340, kDependsCPOS | kDependsCNOR | kDependsVIEW, false, 3, "CNOR CPOS VIEW", "DIFF SPEC",
        LIGHT_LOOP_HEAD("x", "i0")
        LIGHT_DIRECTION_TO_LIGHT
        "  dp3 $TMP1.w, $O_CNOR, $TMP1\n"
        "  dp3 $TMP0.x, $TMP1, c61[a0.x]\n"
        "  add $TMP0.x, $TMP0.x, -c63[a0.x].y\n"
        "  mul $TMP0.x, $TMP0.x, c63[a0.x].x\n"
        "  mov $TMP0.z, c45.z\n"
        "  mad $TMP0.y, c63[a0.x].w, $TMP0.w, $TMP0.z\n"
        "  rcp $TMP0.y, $TMP0.y\n"
        "  slt $TMP0.w, c63[a0.x].z, $TMP0.w\n"
        "  mad $TMP0.w, $TMP0.w, -$TMP0.y, $TMP0.y\n"
        "  max $TMP0.x, $TMP0.x, c45.x\n"
        "  min $TMP0.x, $TMP0.x, c45.z\n"
        "  mul $TMP0.w, $TMP0.w, $TMP0.x\n"
        "  sge $TMP0.x, $TMP1.w, c45.x\n"
        "  mul $TMP2, $TMP1.w, c62[a0.x]\n"
        "  mul $TMP2, $TMP0.w, $TMP2\n"
        "  mad $O_DIFF.xyz, $TMP0.x, $TMP2, $O_DIFF\n"
        "  add $TMP2.xyz, $TMP1, $O_VIEW\n"
        "  nrm $TMP1.xyz, $TMP2\n"
        "  dp3 $TMP1.w, $TMP1, $O_CNOR\n"
        "  max $TMP1.w, $TMP1.w, c45.x\n"
        "  pow $TMP2.x, $TMP1.w, c47.w\n"
        "  mul $TMP2.x, $TMP2.x, $TMP0.w\n"
        "  mul $TMP2.x, $TMP2.x, $TMP0.x\n"
        "  mad $O_SPEC.xyz, $TMP2.x, c62[a0.x], $O_SPEC\n"
        LIGHT_LOOP_TAIL},
    // colour from material
    {0, 0xd0, 0, false, 0, "DIFF", nullptr,
        "mul $O_DIFF, $O_DIFF, c46\n"
        "add $O_DIFF.xyz, $O_DIFF, c44\n"
        "min oD0, $O_DIFF, c45.z\n"},
    // specular out
    {0, 0x140, 0, false, 0, "SPEC", nullptr,
        "mul $O_SPEC, $O_SPEC, c47\n"
        "min oD1, $O_SPEC, c45.z\n"},
    // specular out by vertex colour
    {kVSInputColor, 0x40, 0, false, 0, "SPEC", nullptr,
        "mul $O_SPEC, $O_SPEC, $ICOL\n"
        "min oD1, $O_SPEC, c45.z\n"},
    // diffuse from vertex colour
    {kVSInputColor, 0x50, 0, false, 0, "DIFF", nullptr,
        "mul $O_DIFF, $O_DIFF, $ICOL\n"
        "add $O_DIFF.xyz, $O_DIFF, c44\n"
        "min oD0, $O_DIFF, c45.z\n"},
    // ambient and diffuse from vertex colour
    {kVSInputColor, 0x70, 0, false, 0, "DIFF", nullptr,
        "mul $O_DIFF, $O_DIFF, $ICOL\n"
        "mad $O_DIFF.xyz, $ICOL, c57, $O_DIFF\n"
        "add $O_DIFF.xyz, $O_DIFF, c44\n"
        "min oD0, $O_DIFF, c45.z\n"},
    // ambient from vertex colour
    {kVSInputColor, 0xf0, 0, false, 0, "DIFF", nullptr,
        "mul $O_DIFF, $O_DIFF, c46\n"
        "mad $O_DIFF.xyz, $ICOL, c57, $O_DIFF\n"
        "add $O_DIFF.xyz, $O_DIFF, c44\n"
        "min oD0, $O_DIFF, c45.z\n"},
    // emission from vertex colour: the colour adds to the emission, the alpha stays the
    // material's diffuse alpha
    {kVSInputColor, 0xd0, 0, false, 0, "DIFF", nullptr,
        "mul $O_DIFF, $O_DIFF, c46\n"
        "add $O_DIFF.xyz, c44, $O_DIFF\n"
        "add $O_DIFF.xyz, $O_DIFF, $ICOL\n"
        "min oD0, $O_DIFF, c45.z\n"},
    // white
    {0, 0x40, 0, false, 0, nullptr, nullptr,
        "mov oD0, c45.z\n"},
};

// The snippets that produce CPOS, CNOR, VIEW and REFL, by dependency bit.
constexpr VertexShaderSnippetID kDependencySnippets[4] = {kSnippetCameraPosition, kSnippetCameraNormal,
                                                          kSnippetViewVector, kSnippetReflection};
} // namespace

#undef LIGHT_LOOP_HEAD
#undef LIGHT_LOOP_TAIL
#undef LIGHT_DIRECTION_TO_LIGHT
#undef LIGHT_SPECULAR_POWER

// The reference points into the static table, so its address stays the same for the whole run; Add
// relies on that to recognise a snippet. The id is not checked and must be below
// kVertexShaderSnippetCount.
const VertexShaderSnippet& GetVertexShaderSnippet(VertexShaderSnippetID id)
{
    return kSnippets[id];
}

// Works depth first, so what a snippet reads is listed before it. The sphere map added to an empty
// list asks for REFL, which asks for CNOR and then VIEW, which asks for CPOS; the list becomes
// CNOR, CPOS, VIEW, REFL, SPHR. The recursion ends because the producers depend only on lower bits
// than their own; a new producer must keep to that.
void VertexShaderSnippetList::Add(const VertexShaderSnippet& snippet, const char* data, int index)
{
    for (int i = 0; i < m_Count; ++i)
    {
        const VertexShaderSnippetEntry& entry = m_Entries[i];
        // Data is compared by its text, so equal words at different addresses count as the same.
        // The null tests come first because strcmp must not be given a null pointer.
        const bool sameData = (entry.data == nullptr && data == nullptr) ||
                              (entry.data != nullptr && data != nullptr && std::strcmp(entry.data, data) == 0);
        // The index is part of the match, so one coordinate copy can be listed for several texture
        // units, while a repeated light loop, which would add its lights twice, is dropped.
        if (entry.snippet == &snippet && entry.index == index && sameData)
            return;
    }
    // Dependencies are added with no data and index -1, so one already listed by another snippet
    // matches and is shared.
    for (int bit = 0; bit < 4; ++bit)
    {
        if ((snippet.dependencyMask & (1u << bit)) != 0)
            Add(kSnippets[kDependencySnippets[bit]], nullptr, -1);
    }
    // Tested after the recursion, since the dependencies may have taken the last entries.
    if (m_Count == kMaxEntries)
        return;
    // Only the data pointer is stored, so the text behind it must stay valid until the list has
    // been linked.
    m_Entries[m_Count++] = {&snippet, data, index};
}
