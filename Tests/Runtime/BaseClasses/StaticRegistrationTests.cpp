/*
 * Checks the tables that engine code fills at static initialisation or start-up: classes, shader
 * property names, shader keywords and script-binding families. These tables are shared by the
 * whole process, so the checks depend on what ran earlier. The class check therefore runs in a
 * process of its own, and the keyword tests rely on the order in which names are first asked for.
 * The binding test adds calls to two families and runs the registrars with and without a
 * registration function installed.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptBindingFamilies.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/StaticClassTable.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"

#include <cstdlib>
#include <set>

namespace
{
// Exit codes of the fresh-process check; 0 is success.
int CheckClassesBeforeAndAfterRegistration()
{
    // Static initialisation stored hooks only: no class has a record yet.
    for (const StaticClassEntry& entry : GetStaticClassTable())
    {
        // Both directions must miss before registration: the ID has no record and the name gives
        // -1.
        if (FindClassRecord(entry.classID) != nullptr || ClassIDFromName(entry.className) != -1)
            return 1;
    }
    // Class 0 has no entry in the static table, so the loops do not cover it and it is checked
    // separately before and after.
    if (FindClassRecord(0) != nullptr)
        return 2;
    RegisterAllClasses();
    for (const StaticClassEntry& entry : GetStaticClassTable())
    {
        const ClassRecord* record = FindClassRecord(entry.classID);
        // A class is registered exactly when its code has landed.
        if ((record != nullptr) != (entry.registerClass != nullptr))
            return 3;
        if (record == nullptr)
        {
            // A class whose code has not landed must stay unknown by name as well, not only by ID.
            if (ClassIDFromName(entry.className) != -1)
                return 4;
            continue;
        }
        // Table entries name class 0 or another table class as their base, so the -1 for a missing
        // base record matches none of them and ends in code 5.
        const int base = record->base != nullptr ? record->base->classID : -1;
        // A factory is absent exactly when the class is abstract, and the type name is the class
        // name plus a star, as in "GameObject" and "GameObject*".
        if (record->className != entry.className || base != entry.baseClassID || record->isAbstract != entry.isAbstract ||
            (record->factory == nullptr) != entry.isAbstract || record->typeName != record->className + "*")
            return 5;
    }
    return FindClassRecord(0) != nullptr ? 0 : 6;
}
} // namespace

TEST(StaticClassTable, HooksExistBeforeStartAndOnlyLandedClassesRegister)
{
    // The threadsafe style starts the test binary anew for the child. A plain fork would inherit
    // classes that earlier tests had already registered, and the first loop would fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code carries the result out of the child, so a failure shows which numbered check
    // stopped it.
    EXPECT_EXIT(std::exit(CheckClassesBeforeAndAfterRegistration()), ::testing::ExitedWithCode(0), "");
}

TEST(StaticClassTable, HoldsEveryEngineClassOnceInAscendingID)
{
    const auto table = GetStaticClassTable();
    EXPECT_EQ(table.size(), 107u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        if (i > 0)
        {
            // Strictly ascending IDs also rule out duplicates; names have no such order and need
            // the set below.
            EXPECT_LT(table[i - 1].classID, table[i].classID);
        }
        EXPECT_TRUE(names.insert(table[i].className).second) << table[i].className;
        // Compares addresses: the lookup must return the table's own entry, not an equal one.
        EXPECT_EQ(FindStaticClassEntry(table[i].classID), &table[i]);
        // Every base is an engine class itself (or Object).
        EXPECT_TRUE(table[i].baseClassID == 0 || FindStaticClassEntry(table[i].baseClassID) != nullptr);
    }
    EXPECT_EQ(FindStaticClassEntry(0), nullptr);
    EXPECT_EQ(FindStaticClassEntry(10), nullptr);
    EXPECT_EQ(FindStaticClassEntry(158), nullptr);
    EXPECT_EQ(FindStaticClassEntry(55)->hooks, StaticClassEntry::kInitializeHook | StaticClassEntry::kCleanupHook);
    // The comparison is exact, so class 131 must have a clean-up hook and no initialise hook.
    EXPECT_EQ(FindStaticClassEntry(131)->hooks, StaticClassEntry::kCleanupHook);
}

TEST(ShaderPropertyNames, EngineNamesHoldTheFirstIdentifiersInDeclarationOrder)
{
    EXPECT_EQ(GetStaticShaderPropertyDeclarations().size(), 96u);
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"_WorldToCamera", 0}, {"_MainTex", 4}, {"_SpotlightProjectionMatrix0", 5}, {"_Color", 35},
                 {"_SpecColor", 37}, {"glstate_matrix_mvp", 41}, {"_Object2World", 74}, {"_MultiplyFog", 83}};
    for (const auto& c : cases)
    {
        FastPropertyName property(c.name);
        EXPECT_EQ(property.index, c.index) << c.name;
        EXPECT_STREQ(property.GetName(), c.name);
    }
    const int before = GetShaderPropertyNameCount();
    // The highest index checked above is 83, so at least 84 names exist. Other tests in the
    // process may have added more, which is why this is a lower bound.
    EXPECT_GE(before, 84);
    FastPropertyName added("_TestOnlyProperty");
    EXPECT_EQ(added.index, before);
    // Asking for a known name again returns its index and does not add a second entry.
    EXPECT_EQ(FastPropertyName("_TestOnlyProperty").index, before);
}

TEST(ShaderKeywords, EngineKeywordsTakeTheFirstElevenBits)
{
    const char* const expected[] = {"SPOT",        "DIRECTIONAL",    "DIRECTIONAL_COOKIE", "POINT",
                                    "POINT_COOKIE", "POINT_NOATT",    "SHADOWS_OFF",        "SHADOWS_NATIVE",
                                    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_PCF4"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(GetShaderKeywordIndex(expected[i]), i) << expected[i];
    // The first keyword of later code gets bit 11, new names take the bits up to 62, and
    // from the 64th name on every new name shares bit 63.
    EXPECT_EQ(GetShaderKeywordIndex("TEST_FIRST_KEYWORD"), 11);
    for (int i = 12; i < kMaxShaderKeywords; ++i)
        EXPECT_EQ(GetShaderKeywordIndex(("TEST_KEYWORD_" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(GetShaderKeywordIndex("TEST_ONE_TOO_MANY"), 63);
    EXPECT_EQ(GetShaderKeywordIndex("TEST_TWO_TOO_MANY"), 63);
    // With the table full, names that already own a bit still find it; only unknown names fall
    // back to bit 63.
    EXPECT_EQ(GetShaderKeywordIndex("TEST_KEYWORD_62"), 62);
    EXPECT_EQ(GetShaderKeywordIndex("TEST_FIRST_KEYWORD"), 11);
}

TEST(ShaderKeywords, EnabledSetHoldsOneBitPerIndexAndIgnoresOthers)
{
    // The enabled set outlives a test, so start from an empty one.
    CleanupShaderKeywords();
    for (int index : {0, 31, 32, 63})
        EnableShaderKeyword(index);
    // Indices outside 0 to 63 must leave the set alone; a careless shift by 64 or -1 would be
    // undefined behaviour.
    EnableShaderKeyword(64);
    EnableShaderKeyword(-1);
    // Bits 0, 31, 32 and 63 are 0x1, 0x80000000, 0x100000000 and 0x8000000000000000, which add up
    // to this value. Bits 31 and 32 lie on either side of the 32-bit boundary, where a 32-bit
    // shift would go wrong.
    EXPECT_EQ(GetEnabledShaderKeywords(), 0x8000000180000001ull);
    DisableShaderKeyword(31);
    DisableShaderKeyword(64);
    EXPECT_EQ(GetEnabledShaderKeywords(), 0x8000000100000001ull);
    // The clean-up disables every keyword with the table.
    CleanupShaderKeywords();
    EXPECT_EQ(GetEnabledShaderKeywords(), 0u);
}

namespace
{
std::vector<std::string> gRegisteredCalls;
void RecordInternalCall(const char* name, const void*)
{
    gRegisteredCalls.push_back(name);
}
// Only gives the calls below an address to register; RecordInternalCall ignores it.
void EngineFunction() {}
} // namespace

TEST(ScriptBindingFamilies, TwelveRegistrarsInFixedOrderRegisterTheirFamilysCalls)
{
    const auto families = GetScriptBindingFamilies();
    ASSERT_EQ(families.size(), 12u);
    int total = 0;
    for (std::size_t i = 0; i < families.size(); ++i)
    {
        // A family's position equals its ID, which is what allows families[kMathBindings] further
        // down.
        EXPECT_EQ(families[i].id, static_cast<ScriptBindingFamilyID>(i));
        total += families[i].callCount;
    }
    EXPECT_EQ(total, 1529);
    EXPECT_STREQ(families[0].registrarName, "RegisterBaseClassInternalCalls");
    EXPECT_EQ(families[2].callCount, 518);
    EXPECT_STREQ(families[11].registrarName, "RegisterUtilsInternalCalls");
    EXPECT_EQ(families[11].callCount, 31);

    // Physics is added before math on purpose of the last check: the recorded order must follow
    // the families, not the order of adding.
    const InternalCall physics[] = {{"QuarnEngine.Rigidbody::get_mass", reinterpret_cast<const void*>(&EngineFunction)}};
    const InternalCall math[] = {{"QuarnEngine.Mathf::Sin", reinterpret_cast<const void*>(&EngineFunction)},
                                 {"QuarnEngine.Mathf::Cos", reinterpret_cast<const void*>(&EngineFunction)}};
    AddInternalCalls(kPhysicsBindings, physics);
    AddInternalCalls(kMathBindings, math);
    EXPECT_EQ(GetInternalCallCount(kMathBindings), 2);

    // Without a running script runtime nothing is registered.
    families[kMathBindings].registrar();
    EXPECT_TRUE(gRegisteredCalls.empty());

    SetInternalCallRegistration(&RecordInternalCall);
    for (const ScriptBindingFamily& family : families)
        family.registrar();
    SetInternalCallRegistration(nullptr);
    // Within a family the calls keep the order they were added in, so Sin precedes Cos. Families
    // without added calls contribute nothing.
    EXPECT_EQ(gRegisteredCalls, (std::vector<std::string>{"QuarnEngine.Mathf::Sin", "QuarnEngine.Mathf::Cos",
                                                           "QuarnEngine.Rigidbody::get_mass"}));
}
