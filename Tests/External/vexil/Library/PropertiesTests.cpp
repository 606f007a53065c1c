/*
 * Exercises property sheets, which store floats, vectors, matrices and texture environments by
 * property id, together with the declarations that fill them and the lookups that shaders make
 * through them. Tests write through a sheet's setters and read back through its containers, slots
 * or environments, often after copying or merging, to show who owns each entry. Order matters in
 * several places: a texture is checked against the dimension declared before it is assigned, and
 * lookups by the current shader need one to be set first.
 */
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Tests/External/vexil/Library/VexilTestEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

namespace
{

// Returns a copy, so a later change to the sheet needs a new call. A missing entry fails the test
// but does not stop it; the default vector is returned so that the end iterator is never
// dereferenced.
Vector4f VectorOf(const PropertySheet& sheet, const char* name)
{
    auto found = sheet.GetVectors().find(PropertyID(name));
    EXPECT_NE(found, sheet.GetVectors().end()) << name;
    return found != sheet.GetVectors().end() ? found->second : Vector4f();
}

TEST(FastPropertyNameTest, NamesAreCaseSensitiveAndUnknownIdsReadAsNoninit)
{
    EXPECT_EQ(PropertyID("_MainTex"), PropertyID("_MainTex"));
    EXPECT_NE(PropertyID("_maintex"), PropertyID("_MainTex"));
    EXPECT_STREQ(FastPropertyName::GetName(PropertyID("_maintex")), "_maintex");
    EXPECT_EQ(FastPropertyName().index, -1);
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    EXPECT_STREQ(FastPropertyName::GetName(-1), "<noninit>");
    // An id far above those handed out must be caught by a range check, just like the negative
    // one.
    EXPECT_STREQ(FastPropertyName::GetName(1 << 30), "<noninit>");
    FastPropertyName later;
    // Initialising a name later has to give the same id as constructing it directly.
    later.Init("_LaterName");
    EXPECT_EQ(later, FastPropertyName("_LaterName"));
}

using PropertySheetTest = VexilTest;

TEST_F(PropertySheetTest, VectorsAndTheirComponents)
{
    PropertySheet sheet;
    // The result tells whether the entry is new: true for the first write, false when an existing
    // value is overwritten.
    EXPECT_TRUE(sheet.SetVector(PropertyID("_Color"), {1, 2, 3, 4}));
    EXPECT_FALSE(sheet.SetVector4(PropertyID("_Color"), 5, 6, 7, 8));
    EXPECT_EQ(VectorOf(sheet, "_Color"), (Vector4f{5, 6, 7, 8}));
    // Setting one component of an absent vector creates it with zeros in the others, so writing
    // 0.5 to component 3 gives (0, 0, 0, 0.5).
    sheet.SetVectorComponent(PropertyID("_Absent"), 3, 0.5f);
    EXPECT_EQ(VectorOf(sheet, "_Absent"), (Vector4f{0, 0, 0, 0.5f}));
    sheet.SetVectorComponent(PropertyID("_Color"), 1, 9);
    EXPECT_EQ(VectorOf(sheet, "_Color"), (Vector4f{5, 9, 7, 8}));
    EXPECT_TRUE(sheet.HasProperty(PropertyID("_Color")));
    EXPECT_FALSE(sheet.HasProperty(PropertyID("_Nothing")));
}

TEST_F(PropertySheetTest, BuiltinSlotsReferToEntriesThatNeverMove)
{
    PropertySheet sheet;
    sheet.SetVector(PropertyID("_LightColor0"), {2, 2, 2, 2});
    // The vector exists under its name, but the slot stays null until it is created explicitly.
    EXPECT_EQ(sheet.GetBuiltinVectorSlot(1), nullptr);
    sheet.CreateBuiltinVectorSlot(1);
    sheet.CreateBuiltinVectorSlot(0);
    Vector4f* light = sheet.GetBuiltinVectorSlot(1);
    ASSERT_NE(light, nullptr);
    // An existing entry is kept; a new one starts as (1, 0, 0, 0).
    EXPECT_EQ(*light, (Vector4f{2, 2, 2, 2}));
    EXPECT_EQ(VectorOf(sheet, "_ObjectSpaceCameraPos"), (Vector4f{1, 0, 0, 0}));
    // Adds enough entries to make the containers grow. The pointer taken above must still refer to
    // the live entry afterwards, since code holding a slot writes through it without another
    // lookup.
    for (int i = 0; i < 200; ++i)
        sheet.SetFloat(PropertyID(("_Filler" + std::to_string(i)).c_str()), 1.0f);
    // The same ids are now stored as vectors, which fills the very container the slot points into.
    for (int i = 0; i < 200; ++i)
        sheet.SetVector(PropertyID(("_Filler" + std::to_string(i)).c_str()), {});
    *light = {3, 3, 3, 3};
    EXPECT_EQ(VectorOf(sheet, "_LightColor0"), (Vector4f{3, 3, 3, 3}));
    // The count is one past the last valid slot, so it has to yield null and not read beyond the
    // table.
    EXPECT_EQ(sheet.GetBuiltinVectorSlot(kBuiltinVectorSlotCount), nullptr);
}

// The matrix is written by slot number and read back by property name, which shows that both lead
// to the same entry. The single changed element tells it apart from a plain identity.
TEST_F(PropertySheetTest, SetBuiltinMatrixCreatesASlotNotYetCreated)
{
    PropertySheet sheet;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = 7;
    sheet.SetBuiltinMatrix(2, matrix);
    ASSERT_NE(sheet.GetBuiltinMatrixSlot(2), nullptr);
    EXPECT_EQ(sheet.GetMatrices().at(PropertyID("_Object2Light0")).Get(0, 3), 7);
}

TEST_F(PropertySheetTest, GlobalSheetZeroCarriesTheFloatPackingVectorsAndItsSlots)
{
    PropertySheet* globals = GetGlobalPropertySheet(0);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(VectorOf(*globals, "_RGBAEncodeDot"), (Vector4f{1.0f, 255.0f, 65025.0f, 160581376.0f}));
    EXPECT_EQ(VectorOf(*globals, "_RGBADecodeDot").w, 0.000000006227372396f);
    EXPECT_EQ(VectorOf(*globals, "_RGBAEncodeBias"), Vector4f());
    // Only these slots are linked in the global sheet from the start. The others, listed below,
    // read as null there.
    for (int slot : {0, 7, 8, 9, 10, 11, 12, 13})
        EXPECT_NE(globals->GetBuiltinVectorSlot(slot), nullptr) << slot;
    for (int slot : {1, 2, 3, 4, 5, 6})
        EXPECT_EQ(globals->GetBuiltinVectorSlot(slot), nullptr) << slot;
    EXPECT_NE(globals->GetBuiltinMatrixSlot(1), nullptr);
    EXPECT_EQ(globals->GetBuiltinMatrixSlot(2), nullptr);
    // Sheets 1 and 2 have no default and stay null until someone sets them, so callers must allow
    // for that.
    EXPECT_EQ(GetGlobalPropertySheet(1), nullptr);
    EXPECT_EQ(GetGlobalPropertySheet(2), nullptr);
}

TEST_F(PropertySheetTest, TexturesOfAnotherDimensionAreReportedAndStayBound)
{
    struct Case
    {
        int declared;
        int assigned;
        const char* message;
    };
    // In the messages 2 stands for 2D, 4 for cubemap and 5 for 2D rectangle. A property declared
    // with 6 accepts the cubemap without a message, as does one whose dimension matches.
    const Case cases[] = {
        {2, 4, "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"},
        {4, 5, "Error assigning 2D rectangle texture to cubemap texture property '_MainTex': Dimensions must match"},
        {6, 4, nullptr},
        {2, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        // The log keeps growing across cases, and the check below expects exactly one entry.
        LoggedEntries().clear();
        PropertyDeclarations declarations;
        TextureDefault textureDefault;
        textureDefault.declaredDimension = c.declared;
        AddTextureProperty(declarations, PropertyID("_MainTex"), "Base", textureDefault);
        std::unique_ptr<PropertySheet> sheet = CreateSheetFromDeclarations(declarations);
        VexilTestTexture* texture = CreateTexture(c.assigned);
        sheet->SetTexture(PropertyID("_MainTex"), texture);
        if (c.message == nullptr)
            EXPECT_TRUE(LoggedEntries().empty()) << c.declared << " " << c.assigned;
        else
        {
            ASSERT_EQ(LoggedEntries().size(), 1u);
            EXPECT_EQ(LoggedEntries()[0].message, c.message);
            EXPECT_EQ(LoggedEntries()[0].file, "properties");
        }
        const TexEnv* environment = sheet->FindTexEnv(PropertyID("_MainTex"));
        ASSERT_NE(environment, nullptr);
        // A mismatch is reported but not refused: the texture is bound all the same, and the
        // environment takes on the dimension of the texture, not the declared one.
        EXPECT_EQ(environment->GetTexture(), texture->GetInstanceID());
        EXPECT_EQ(environment->GetDeviceTexture(), texture->GetInstanceID());
        EXPECT_EQ(environment->GetTextureDimension(), c.assigned);
    }
    // A property made by GetOrCreateTexEnv takes any dimension.
    LoggedEntries().clear();
    PropertySheet sheet;
    sheet.GetOrCreateTexEnv(PropertyID("_Other"));
    sheet.SetTexture(PropertyID("_Other"), CreateTexture(3));
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(PropertySheetTest, RectangleTexturesPublishTheirTexelSizeUnderTheSameSheet)
{
    PropertySheet sheet;
    VexilTestTexture* rectangle = CreateTexture(5);
    rectangle->SetTexelSize(1.0f / 40, 1.0f / 20);
    rectangle->glWidth = 40;
    rectangle->glHeight = 20;
    sheet.SetTexture(PropertyID("_MainTex"), rectangle);
    // The vector holds the texel size followed by the size in pixels: a 40 by 20 texture gives
    // (1/40, 1/20, 40, 20).
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize"), (Vector4f{1.0f / 40, 1.0f / 20, 40, 20}));
    ASSERT_NE(sheet.FindTexEnvEntry(PropertyID("_MainTex"))->texelSize, nullptr);

    // A copy links its own vector, with the values of the source.
    PropertySheet copy(sheet);
    const PropertySheet::TexEnvEntry* copied = copy.FindTexEnvEntry(PropertyID("_MainTex"));
    ASSERT_NE(copied->texelSize, nullptr);
    // The link must point into the copy's own vectors. A pointer carried over from the source
    // would follow the wrong sheet and dangle once the source is gone.
    EXPECT_EQ(copied->texelSize, &copy.GetVectors().at(PropertyID("_MainTex_TexelSize")));
    EXPECT_EQ(*copied->texelSize, (Vector4f{1.0f / 40, 1.0f / 20, 40, 20}));

    // A 2D texture afterwards leaves the vector in place but unlinked.
    sheet.SetTexture(PropertyID("_MainTex"), CreateTexture(2));
    EXPECT_EQ(sheet.FindTexEnvEntry(PropertyID("_MainTex"))->texelSize, nullptr);
    // The old value can still be read by name, so its presence alone does not mean that a
    // rectangle texture is bound.
    EXPECT_EQ(VectorOf(sheet, "_MainTex_TexelSize").z, 40);
    // Assigning null clears the texture but keeps the environment, which then reports 0.
    sheet.SetTexture(PropertyID("_MainTex"), nullptr);
    EXPECT_EQ(sheet.FindTexEnv(PropertyID("_MainTex"))->GetTexture(), 0);
}

TEST_F(PropertySheetTest, CopiesAndAddedPropertiesHaveEnvironmentsOfTheirOwn)
{
    PropertySheet source;
    source.SetFloat(PropertyID("_Shininess"), 0.5f);
    source.SetTextureScale(PropertyID("_MainTex"), 2, 2);
    PropertySheet copy(source);
    const TexEnv* original = source.FindTexEnv(PropertyID("_MainTex"));
    const TexEnv* copied = copy.FindTexEnv(PropertyID("_MainTex"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original);
    // The copy is a separate object with an id of its own, while settings such as the scale are
    // carried over.
    EXPECT_NE(copied->GetUniqueID(), original->GetUniqueID());
    EXPECT_EQ(copied->GetScaleOffset()[0], 2);

    PropertySheet target;
    target.SetFloat(PropertyID("_Shininess"), 0.1f);
    target.SetTextureScale(PropertyID("_MainTex"), 3, 3);
    // With false, properties already in the target keep their values; with true, further down, the
    // source's values replace them.
    target.AddPropertiesFrom(source, false);
    EXPECT_EQ(target.GetFloats().at(PropertyID("_Shininess")), 0.1f);
    EXPECT_EQ(target.FindTexEnv(PropertyID("_MainTex"))->GetScaleOffset()[0], 3);
    target.AddPropertiesFrom(source, true);
    EXPECT_EQ(target.GetFloats().at(PropertyID("_Shininess")), 0.5f);
    EXPECT_EQ(target.FindTexEnv(PropertyID("_MainTex"))->GetScaleOffset()[0], 2);
    // Even when overwritten, the target takes over the values and not the source's environment, so
    // later changes to one do not reach the other.
    EXPECT_NE(target.FindTexEnv(PropertyID("_MainTex")), original);
}

TEST_F(PropertySheetTest, LerpInterpolatesFloatsAndVectorsTowardsZeroWhereTheOtherLacksThem)
{
    PropertySheet a, b, result;
    a.SetFloat(PropertyID("_A"), 4);
    a.SetFloat(PropertyID("_B"), 4);
    b.SetFloat(PropertyID("_B"), 8);
    a.SetVector(PropertyID("_V"), {4, 8, 0, 1});
    b.SetVector(PropertyID("_V"), {8, 0, 4, 1});
    // At 0.25, _B goes from 4 a quarter of the way to 8 and gives 5. _A is missing in b and counts
    // as 0 there, so 4 falls to 3. Vectors are treated by component: 4 to 8 gives 5, 8 to 0 gives
    // 6.
    result.Lerp(a, b, 0.25f);
    EXPECT_EQ(result.GetFloats().at(PropertyID("_A")), 3);
    EXPECT_EQ(result.GetFloats().at(PropertyID("_B")), 5);
    EXPECT_EQ(VectorOf(result, "_V"), (Vector4f{5, 6, 1, 1}));
}

TEST_F(PropertySheetTest, MergedDeclarationsKeepTheFirstAndPrintConflictingKinds)
{
    PropertyDeclarations first, second, merged;
    AddColorProperty(first, PropertyID("_Tint"), "Tint", {1, 0, 0, 1});
    AddFloatProperty(first, PropertyID("_Level"), "Level", 2);
    AddFloatProperty(second, PropertyID("_Tint"), "Tint as float", 0.5f);
    AddVectorProperty(second, PropertyID("_Level"), "Level as vector", {1, 1, 1, 1});
    AddRangeProperty(second, PropertyID("_Range"), "Range", 0.5f, 0, 1);
    std::string printed;
    {
        CapturedOutput console;
        MergePropertyDeclarations(merged, first);
        MergePropertyDeclarations(merged, second);
        // Standard output is buffered, so it is flushed before the captured text is read, and both
        // happen while the capture is still active.
        std::fflush(stdout);
        printed = console.Text();
    }
    // Both _Tint and _Level are declared twice with different kinds, but only the colour against
    // the float is printed. The float against the vector passes silently, and in both cases the
    // first declaration stays.
    EXPECT_EQ(printed, "Global type mismatch on _Tint\n");
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0]->kind, PropertyDeclaration::kColor);
    EXPECT_EQ(merged[1]->kind, PropertyDeclaration::kFloat);

    std::unique_ptr<PropertySheet> sheet = CreateSheetFromDeclarations(merged);
    EXPECT_EQ(VectorOf(*sheet, "_Tint"), (Vector4f{1, 0, 0, 1}));
    EXPECT_EQ(sheet->GetFloats().at(PropertyID("_Level")), 2);
    EXPECT_EQ(sheet->GetFloats().at(PropertyID("_Range")), 0.5f);
}

TEST_F(PropertySheetTest, LookupsGoThroughTheActiveSheetThenGlobalSheetsOneAndZero)
{
    IntShader shader;
    // Lookups begin at the current shader, so it has to be set before any of them.
    SetCurrentShader(&shader);
    PropertySheet light;
    SetGlobalPropertySheet(1, &light);
    GetGlobalPropertySheet(0)->SetFloat(PropertyID("_Level"), 1);
    // The same property is set in one nearer sheet after another, and each value hides the one
    // before: 1 from global sheet 0, 2 from global sheet 1, 3 from the shader's own sheet.
    EXPECT_EQ(GetCurrentShaderFloat(PropertyID("_Level")), 1);
    light.SetFloat(PropertyID("_Level"), 2);
    EXPECT_EQ(GetCurrentShaderFloat(PropertyID("_Level")), 2);
    shader.GetDefaultSheet().SetFloat(PropertyID("_Level"), 3);
    EXPECT_EQ(GetCurrentShaderFloat(PropertyID("_Level")), 3);
    // A property found nowhere gives a neutral value for its type and not an error: zero, the
    // default vector, the identity matrix, and a pair of -1 for the texture binding.
    EXPECT_EQ(shader.GetFloat(PropertyID("_Unknown")), 0);
    EXPECT_EQ(shader.GetVector(PropertyID("_Unknown")), Vector4f());
    EXPECT_TRUE(shader.GetMatrix(PropertyID("_Unknown")).IsIdentity(1e-6f));
    EXPECT_EQ(shader.FindTextureBinding(PropertyID("_Unknown")), std::make_pair(-1, -1));
    // Global sheet 1 points to a local variable here and must be unset before that variable goes
    // out of scope.
    SetGlobalPropertySheet(1, nullptr);

    SetCurrentShader(nullptr);
    // Without a current shader the answer is 0, although global sheet 0 still holds 1: the global
    // sheets are not consulted on their own.
    EXPECT_EQ(GetCurrentShaderFloat(PropertyID("_Level")), 0);
}

TEST_F(PropertySheetTest, AnEnvironmentWithoutTextureYieldsTheGlobalTextureOfItsDefaultName)
{
    PropertyDeclarations declarations;
    TextureDefault textureDefault;
    textureDefault.declaredDimension = 2;
    textureDefault.defaultTextureName = PropertyID("white");
    AddTextureProperty(declarations, PropertyID("_MainTex"), "Base", textureDefault);
    IntShader shader;
    shader.SetProperties(declarations, {});
    TexEnv& own = *shader.GetDefaultSheet().FindTexEnv(PropertyID("_MainTex"));
    // Without a global texture of that name the lookup goes on for the property itself in
    // the global sheets, and ends at the shared default environment.
    TexEnv& fallback = shader.GetTexEnv(PropertyID("_MainTex"));
    EXPECT_NE(&fallback, &own);
    EXPECT_EQ(fallback.GetTexture(), 0);
    // Dimension 6 is the one that accepts other dimensions, as in the table of mismatches above,
    // whereas the shader's own property was declared with 2.
    EXPECT_EQ(fallback.GetDeclaredDimension(), 6);

    VexilTestTexture* white = CreateTexture(2);
    GetGlobalPropertySheet(0)->SetTexture(PropertyID("white"), white);
    // The property itself is still without a texture; the answer comes from the global entry
    // called "white", which is looked up at the time of the call.
    EXPECT_EQ(shader.GetTexEnv(PropertyID("_MainTex")).GetTexture(), white->GetInstanceID());
    // An environment with a texture is its own answer.
    shader.GetDefaultSheet().SetTexture(PropertyID("_MainTex"), CreateTexture(2));
    EXPECT_EQ(&shader.GetTexEnv(PropertyID("_MainTex")), &own);
    EXPECT_EQ(shader.FindTextureBinding(PropertyID("_MainTex")), std::make_pair(2, 0));
}
} // namespace
