/*
 * Checks the class registry: records looked up by ID, name and type name, the derived-from test,
 * the listing of derived classes, and the initialize and clean-up hooks. The fixture makes sure
 * the test classes are registered before each test, and the tests then read that one process-wide
 * registry. Records and hooks treat duplicates in opposite ways: the first record for an ID stays,
 * while the latest hooks replace earlier ones.
 */
#include "Tests/Runtime/BaseClasses/TestClasses.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace
{
class ClassRegistryTest : public ::testing::Test
{
protected:
    // Runs before every test although the registry lasts for the whole process, so the call has to
    // bear repetition.
    void SetUp() override { EnsureTestClassesRegistered(); }
};

const int kRegisteredClasses[] = {0, 18, 130, 200, 201, 202, 203, 204, 205};
} // namespace

TEST_F(ClassRegistryTest, RecordsCarryWhatTheirClassRegistered)
{
    const struct
    {
        int classID;
        int baseClassID;
        const char* name;
        const char* typeName;
        int size;
        bool isAbstract;
    } cases[] = {
        {0, -1, "Object", "Object*", static_cast<int>(sizeof(Object)), true},
        {18, 0, "EditorExtension", "EditorExtension*", static_cast<int>(sizeof(EditorExtension)), false},
        {130, 18, "NamedObject", "NamedObject*", static_cast<int>(sizeof(NamedObject)), true},
        {200, 18, "TestBase", "TestBase*", static_cast<int>(sizeof(TestBase)), true},
        {203, 201, "TestSprocket", "TestSprocket*", static_cast<int>(sizeof(TestSprocket)), false},
        {204, 130, "TestAsset", "TestAsset*", static_cast<int>(sizeof(TestAsset)), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ClassRecord* record = FindClassRecord(c.classID);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->classID, c.classID);
        // A baseClassID of -1 in the table stands for a record without a base, which here is only
        // Object.
        EXPECT_EQ(record->base == nullptr ? -1 : record->base->classID, c.baseClassID);
        EXPECT_EQ(record->className, c.name);
        EXPECT_EQ(record->typeName, c.typeName);
        EXPECT_EQ(record->size, c.size);
        EXPECT_EQ(record->isAbstract, c.isAbstract);
        // A class has a factory exactly when it is not abstract.
        EXPECT_EQ(record->factory == nullptr, c.isAbstract);
        EXPECT_EQ(ClassIDFromName(c.name), c.classID);
        EXPECT_EQ(ClassIDFromName(std::string(c.name)), c.classID);
        EXPECT_EQ(ClassIDFromTypeName(c.typeName), c.classID);
        EXPECT_EQ(ClassIDToString(c.classID), c.name);
        // GetBaseClassID has no value for "no base": Object gives 0, its own ID, and so does an
        // unknown class. Code that must tell these apart needs the record.
        EXPECT_EQ(GetBaseClassID(c.classID), c.baseClassID < 0 ? 0 : c.baseClassID);
    }
}

TEST_F(ClassRegistryTest, UnknownClassesGiveTheDocumentedDefaults)
{
    EXPECT_EQ(FindClassRecord(199), nullptr);
    EXPECT_EQ(ClassIDFromName("NoSuchClass"), -1);
    // Names compare case-sensitively.
    EXPECT_EQ(ClassIDFromName("testwidget"), -1);
    EXPECT_EQ(ClassIDFromTypeName("TestWidget"), -1);
    EXPECT_EQ(ClassIDToString(199), "");
    // Compares addresses, not text: all unknown IDs share one empty string, so the returned
    // reference does not point to a temporary.
    EXPECT_EQ(&ClassIDToString(199), &ClassIDToString(-5));
    EXPECT_EQ(GetBaseClassID(199), 0);
}

TEST_F(ClassRegistryTest, RegisteringAClassIDAgainKeepsTheFirstRecord)
{
    const ClassRecord* first = FindClassRecord(TestWidget::kClassID);
    // Every argument but the ID differs from the real record, so any overwritten field would show.
    // The call returns the existing record, not null.
    const ClassRecord* again =
        RegisterClassRecord(TestWidget::kClassID, TestGadget::kClassID, "Impostor", "Impostor*", 1, nullptr, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->className, "TestWidget");
    // The rejected name must not reach the name lookup either, or it would lead to a class that
    // was never recorded.
    EXPECT_EQ(ClassIDFromName("Impostor"), -1);
}

TEST_F(ClassRegistryTest, DerivedFromMatrixFollowsTheChainOfBases)
{
    for (int classID : kRegisteredClasses)
    {
        // A registered class counts as derived from itself, and from Object, whose ID is 0.
        EXPECT_TRUE(Object::IsDerivedFromClassID(classID, classID)) << classID;
        EXPECT_TRUE(Object::IsDerivedFromClassID(classID, 0)) << classID;
    }
    // The chain of 203 is 201, 200, 18, 0, so each of these must answer true, not just the direct
    // base.
    EXPECT_TRUE(Object::IsDerivedFromClassID(203, 201));
    EXPECT_TRUE(Object::IsDerivedFromClassID(203, 200));
    EXPECT_TRUE(Object::IsDerivedFromClassID(203, 18));
    EXPECT_TRUE(Object::IsDerivedFromClassID(204, 130));
    EXPECT_FALSE(Object::IsDerivedFromClassID(201, 203));
    EXPECT_FALSE(Object::IsDerivedFromClassID(202, 201));
    // Class 204 goes through 130 to 18 and so never meets 200, though both lie below 18.
    EXPECT_FALSE(Object::IsDerivedFromClassID(204, 200));
    EXPECT_FALSE(Object::IsDerivedFromClassID(0, 18));
    // Unregistered IDs inside the table derive from nothing, not even Object.
    EXPECT_FALSE(Object::IsDerivedFromClassID(100, 0));
    EXPECT_FALSE(Object::IsDerivedFromClassID(100, 100));
}

TEST_F(ClassRegistryTest, ClassIDsOutsideTheTableAreNotDerived)
{
    // Class IDs read from damaged data must never index outside the matrix.
    const int outside[] = {-1, -2, INT_MIN, 206, 5000, INT_MAX};
    // 206 comes right after the highest test class ID, 205, and catches an off-by-one bound; the
    // INT limits catch index arithmetic that overflows before it is checked.
    for (int classID : outside)
    {
        EXPECT_FALSE(Object::IsDerivedFromClassID(classID, 0)) << classID;
        EXPECT_FALSE(Object::IsDerivedFromClassID(0, classID)) << classID;
        // Even equal IDs give false here, so the range check must come before any shortcut for
        // identical classes.
        EXPECT_FALSE(Object::IsDerivedFromClassID(classID, classID)) << classID;
    }
}

TEST_F(ClassRegistryTest, FindAllDerivedClassesListsAscendingAndCanSkipAbstract)
{
    // The -7 already in the list shows that results are appended and earlier contents are kept.
    std::vector<int> all{-7};
    FindAllDerivedClasses(TestBase::kClassID, all, false);
    // The class asked about is part of its own result; with abstract classes skipped, 200 drops
    // out below.
    EXPECT_EQ(all, (std::vector<int>{-7, 200, 201, 202, 203}));

    std::vector<int> concrete;
    FindAllDerivedClasses(TestBase::kClassID, concrete, true);
    EXPECT_EQ(concrete, (std::vector<int>{201, 202, 203}));

    // The engine's own classes are registered too; of this hierarchy only the concrete
    // ones appear, in ascending ID.
    std::vector<int> editorExtensions;
    FindAllDerivedClasses(EditorExtension::kClassID, editorExtensions, true);
    EXPECT_TRUE(std::is_sorted(editorExtensions.begin(), editorExtensions.end()));
    std::vector<int> ofThisHierarchy;
    for (int classID : editorExtensions)
    {
        // Other registered classes may appear in the list, so only the known IDs are compared. 130
        // passes this filter on purpose: it is abstract and must be missing from the result.
        if (classID == 18 || classID == 130 || (classID >= 200 && classID <= 205))
            ofThisHierarchy.push_back(classID);
    }
    EXPECT_EQ(ofThisHierarchy, (std::vector<int>{18, 201, 202, 203, 204, 205}));
}

namespace
{
// These counters start at zero and are not reset, so the exact counts expected below hold for one
// run of the test per process.
int gInitializeCalls[2];
int gCleanupCalls;
void FirstInitialize() { ++gInitializeCalls[0]; }
void SecondInitialize() { ++gInitializeCalls[1]; }
void SecondCleanup() { ++gCleanupCalls; }
} // namespace

TEST_F(ClassRegistryTest, DuplicateHooksAreReportedAndTheLaterOnesWin)
{
    constexpr int kClassID = 310;
    std::string output;
    {
        // The inner block ends the capture before the checks, so the text has to be copied out
        // first.
        CapturedOutput captured;
        RegisterClassCallbacks(kClassID, nullptr, &FirstInitialize, nullptr);
        RegisterClassCallbacks(kClassID, nullptr, &SecondInitialize, &SecondCleanup);
        output = captured.Text();
    }
    const std::string message = "ClassID: 310 is already registered. ClassID's have to be unique";
    // rfind gives the last match, so position 0 means that the message opens the output and occurs
    // once: the first registration reported nothing.
    EXPECT_EQ(output.rfind(message), 0u) << output;
    EXPECT_EQ(output.find(message, 1), std::string::npos) << output;
    EXPECT_NE(output.find("(Filename: ..\\..\\Runtime\\BaseClasses\\BaseObject Line: 895)"), std::string::npos)
        << output;

    InitializeAllClasses();
    // The second registration replaced the first, so only its initialize hook may run.
    EXPECT_EQ(gInitializeCalls[0], 0);
    EXPECT_EQ(gInitializeCalls[1], 1);

    // Clean-up runs the hooks once and frees the table: a second clean-up finds none.
    CleanupAllClasses();
    CleanupAllClasses();
    EXPECT_EQ(gCleanupCalls, 1);
    // The registry itself outlives the hook table.
    EXPECT_EQ(ClassIDFromName("TestWidget"), 201);
    EXPECT_TRUE(Object::IsDerivedFromClassID(203, 200));
}
