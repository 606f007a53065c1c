/*
 * Checks the table that maps fixed slots to the engine's manager objects: which class each slot
 * expects, which objects it accepts, and how slots empty when a manager dies. Two small manager
 * classes, one global and one per level, stand beside the real tag manager so that both kinds can
 * be created and destroyed. The table is process-wide, so the fixture clears every slot before and
 * after each test. The last tests cover the managers' names and their serialized form.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/StaticClassTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"

namespace
{
// Managers without fields of their own keep their base's transfer entries.
class TestGlobalManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TestGlobalManager, GlobalGameManager, 216)

public:
    TestGlobalManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

// The level counterpart of the class above; it derives from the other manager base, so destruction
// is tested through both.
class TestLevelManager : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(TestLevelManager, LevelGameManager, 217)

public:
    TestLevelManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};
} // namespace

IMPLEMENT_OBJECT_CLASS(TestGlobalManager)
IMPLEMENT_OBJECT_CLASS(TestLevelManager)

namespace
{
// The variable exists for its initializer, which hooks both classes in during static
// initialization, before a test can run. Without the hooks their class IDs would be unknown to
// creation.
const bool gManagerTestClassesHooked = [] {
    RegisterClassCallbacks(TestGlobalManager::kClassID, &TestGlobalManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TestLevelManager::kClassID, &TestLevelManager::RegisterClass, nullptr, nullptr);
    return true;
}();

// Each test starts from an empty table and leaves one behind.
class ManagerContextTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        (void)gManagerTestClassesHooked;
        // Done after the base set-up, and undone before the base tear-down, so slots are only
        // touched while the scene environment is up.
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
    }
    void TearDown() override
    {
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        SceneTest::TearDown();
    }
};
} // namespace

TEST_F(ManagerContextTest, ClassIDsComeFromTheRegistryByName)
{
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        SCOPED_TRACE(kManagerClassNames[slot]);
        // Both sides give -1 for a class that is not registered, so this holds for managers that
        // do not exist yet as well.
        EXPECT_EQ(context.m_ManagerClassIDs[slot], ClassIDFromName(kManagerClassNames[slot]));
        // Every slot's class is in the table of engine classes, derived from the right base.
        const int tableID = [&] {
            // Searches the static table by name, since the registry cannot supply an ID for an
            // unregistered class; -1 means the name is absent.
            for (const StaticClassEntry& entry : GetStaticClassTable())
                if (std::string(entry.className) == kManagerClassNames[slot])
                    return entry.classID;
            return -1;
        }();
        ASSERT_NE(tableID, -1);
        int base = tableID;
        // Climbs from the slot's class through its bases and stops at the first of 6 or 3, or
        // where the table has no further entry. Slots below kGlobalManagerCount must arrive at 6,
        // the rest at 3.
        while (base != 6 && base != 3 && FindStaticClassEntry(base) != nullptr)
            base = FindStaticClassEntry(base)->baseClassID;
        EXPECT_EQ(base, slot < ManagerContext::kGlobalManagerCount ? 6 : 3);
    }
    // Of the managers only the tag manager has landed; the others stay unknown.
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kTagManager], 78);
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kTimeManager], -1);
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kScene], -1);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    // Indices just outside the table on either side give null instead of reading past it.
    EXPECT_EQ(GetManagerFromContext(-1), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kManagerCount), nullptr);
}

TEST_F(ManagerContextTest, ADestroyedManagerLeavesEverySlotThatHeldIt)
{
    Object* level = CreateObjectOfClass(TestLevelManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    Object* global = CreateObjectOfClass(TestGlobalManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    Object* tags = CreateObjectOfClass(TagManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    SetManagerInContext(ManagerContext::kLateBehaviourManager, level);
    // One object is put into two slots on purpose: its destruction has to clear both, not stop at
    // the first match.
    SetManagerInContext(ManagerContext::kAudioManager, global);
    SetManagerInContext(ManagerContext::kHaloManager, global);
    SetManagerInContext(ManagerContext::kTagManager, tags);
    EXPECT_EQ(GetTagManager(), tags);

    DestroySingleObject(level);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kLateBehaviourManager), nullptr);
    // Only the slots holding the dying object are emptied; the others keep theirs.
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kAudioManager), global);

    DestroySingleObject(global);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kAudioManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kHaloManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), tags);

    DestroySingleObject(tags);
    EXPECT_EQ(GetTagManager(), nullptr);

    // An object that is no manager would not clear the slot when destroyed: refused.
    Object* widget = CreateTestObject<TestWidget>();
    SetManagerInContext(ManagerContext::kTimeManager, widget);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    DestroySingleObject(widget);
}

TEST_F(ManagerContextTest, ManagersAreNamedAfterTheirClass)
{
    Object* tags = CreateObjectOfClass(TagManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    // The name was never set; it comes from the object's class.
    EXPECT_STREQ(tags->GetName(), "TagManager");
    Object* global = CreateObjectOfClass(TestGlobalManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    EXPECT_STREQ(global->GetName(), "TestGlobalManager");
    DestroySingleObject(tags);
    DestroySingleObject(global);
    EXPECT_TRUE(IsWorldPlaying());
}

TEST_F(ManagerContextTest, ManagersWithoutFieldsHaveTheirBasesEmptyRoot)
{
    // A class without a transfer entry of its own takes the root type of the nearest base that has
    // one. For the level manager that is GameManager, so LevelGameManager is passed over.
    const struct
    {
        int classID;
        const char* rootType;
    } cases[] = {{TestGlobalManager::kClassID, "GlobalGameManager"}, {TestLevelManager::kClassID, "GameManager"}};
    for (const auto& c : cases)
    {
        Object* manager = CreateObjectOfClass(c.classID, 0, nullptr, ObjectCreationMode::Registered);
        TypeTree tree;
        BuildTypeTree(*manager, tree, 0);
        EXPECT_EQ(tree.m_Name, "Base");
        EXPECT_EQ(tree.typeName, c.rootType);
        // The type tree and the written data have to agree: no child fields in the tree, and not a
        // single byte in the buffer.
        EXPECT_TRUE(tree.children.empty());
        std::vector<std::uint8_t> bytes;
        WriteObjectToBuffer(*manager, bytes);
        EXPECT_TRUE(bytes.empty());
        DestroySingleObject(manager);
    }
}
