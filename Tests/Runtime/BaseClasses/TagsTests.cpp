/*
 * Checks the name and number lookups for tags and layers, and their passage through the tag
 * manager's serialised data. The tables are global and the tag manager object is the way to write
 * and read them, so the fixture restores the defaults before and after each test. Round-trip tests
 * register names, write the bytes, reset the tables and read the bytes back, then compare the
 * lookups and the log.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/BaseClasses/SceneTestEnvironment.h"
#include "Tests/TestSupport/CapturedOutput.h"

namespace
{
class TagsTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        RegisterDefaultTagsAndLayers();
        // The object must exist before it is entered as the context's tag manager.
        m_TagManager = CreateObjectOfClass(TagManager::kClassID, 0, nullptr, ObjectCreationMode::Registered);
        SetManagerInContext(ManagerContext::kTagManager, m_TagManager);
    }
    void TearDown() override
    {
        DestroySingleObject(m_TagManager);
        RegisterDefaultTagsAndLayers();
        SceneTest::TearDown();
    }

    // Reads the bytes into the tag manager, returning what was logged.
    std::string ReadBack(std::vector<std::uint8_t>& bytes)
    {
        CapturedOutput captured;
        ReadObjectFromBuffer(*m_TagManager, bytes);
        return captured.Text();
    }

    Object* m_TagManager = nullptr;
};
} // namespace

TEST_F(TagsTest, BuiltInTagsAndLayersAfterStart)
{
    const struct
    {
        const char* name;
        int tag;
    } tags[] = {{"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3},
                {"MainCamera", 5}, {"Player", 6},  {"GameController", 7}};
    for (const auto& t : tags)
    {
        EXPECT_EQ(StringToTag(t.name), t.tag) << t.name;
        EXPECT_EQ(TagToString(t.tag), t.name);
    }
    EXPECT_EQ(StringToTag("Enemy"), -1);
    EXPECT_EQ(TagToString(4), "");
    // Every unknown number shares one empty string, returned by reference; the two addresses being
    // equal shows it.
    EXPECT_EQ(&TagToString(4), &TagToString(12345));

    const char* const layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "", "", ""};
    for (int layer = 0; layer < 8; ++layer)
        EXPECT_EQ(LayerToString(layer), layers[layer]) << layer;
    EXPECT_EQ(StringToLayer("Water"), 4);
    // Several layers have no name, yet an empty name must not find one of them.
    EXPECT_EQ(StringToLayer(""), -1);
    EXPECT_EQ(LayerToString(31), "");
}

TEST_F(TagsTest, DuplicatesAreLoggedAsPlainMessagesAndKeepTheFirst)
{
    std::string log;
    {
        CapturedOutput captured;
        // Each direction keeps its own first entry. "Player" already means 6, so only 20000 to
        // "Player" is added; 5 already reads "MainCamera", so only "Boss" to 5 is added. The two
        // layer calls repeat both cases.
        RegisterTag("Player", 20000);
        RegisterTag("Boss", 5);
        RegisterLayer(9, "Water");
        RegisterLayer(4, "Lava");
        log = captured.Text();
    }
    EXPECT_EQ(StringToTag("Player"), 6);
    EXPECT_EQ(TagToString(20000), "Player");
    EXPECT_EQ(StringToTag("Boss"), 5);
    EXPECT_EQ(TagToString(5), "MainCamera");
    EXPECT_EQ(StringToLayer("Water"), 4);
    EXPECT_EQ(LayerToString(9), "Water");
    EXPECT_EQ(LayerToString(4), "Water");
    EXPECT_EQ(StringToLayer("Lava"), 4);
    for (const char* message :
         {"Default GameObject Tag: Player already registered\n \n(Filename: ..\\..\\Runtime\\BaseClasses\\Tags Line: ",
          "Default GameObject Tag for name: Boss already registered", "Default GameObject BitMask: Water already registered",
          "Default GameObject BitMask for name: Lava already registered"})
        EXPECT_NE(log.find(message), std::string::npos) << message << "\n" << log;
}

TEST_F(TagsTest, WrittenTagListEndsWithAnEmptyNameAndReadsBackAsTag20000)
{
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*m_TagManager, bytes);
    // A list of one name (count 1) that is empty (length 0).
    ASSERT_GE(bytes.size(), 8u);
    const std::uint8_t head[] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));

    const std::string log = ReadBack(bytes);
    EXPECT_EQ(log, "");
    // Names read from data are numbered from 20000 by their position, so the closing empty name,
    // the sole entry here, becomes a tag itself.
    EXPECT_EQ(StringToTag(""), 20000);
    EXPECT_EQ(TagToString(20000), "");
    // Reading user tags must leave the built-in ones in place.
    EXPECT_EQ(StringToTag("MainCamera"), 5);
}

TEST_F(TagsTest, UserTagsAndLayersRoundTripAndASecondReadLogsNothing)
{
    RegisterTag("Enemy", 20000);
    RegisterTag("", 20001);
    // 30001 lies past the range of user tags that survive a round trip, so this name is lost after
    // the reset.
    RegisterTag("Beyond", 30001);
    RegisterLayer(9, "Terrain");
    // A built-in layer name set at run time is never taken from data.
    RegisterLayer(3, "Custom");
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*m_TagManager, bytes);

    // After the reset, "Enemy" and "Terrain" can only come back from the bytes.
    RegisterDefaultTagsAndLayers();
    EXPECT_EQ(ReadBack(bytes), "");
    // The second read meets its own names from the first one and must not report them as
    // duplicates.
    EXPECT_EQ(ReadBack(bytes), "");
    EXPECT_EQ(StringToTag("Enemy"), 20000);
    EXPECT_EQ(StringToTag(""), 20001);
    EXPECT_EQ(StringToTag("Beyond"), -1);
    EXPECT_EQ(StringToLayer("Terrain"), 9);
    EXPECT_EQ(LayerToString(3), "");
    EXPECT_EQ(StringToLayer("Custom"), -1);
}

TEST_F(TagsTest, AUserLayerNamedLikeABuiltInOneKeepsTheBuiltInNumber)
{
    {
        // "Default" already belongs to layer 0, so this registration logs a duplicate; the capture
        // keeps it out of the test output.
        CapturedOutput quiet;
        RegisterLayer(8, "Default");
    }
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*m_TagManager, bytes);
    RegisterDefaultTagsAndLayers();
    const std::string log = ReadBack(bytes);
    // The reset forgot layer 8, so reading registers the name anew and logs the same clash.
    EXPECT_NE(log.find("Default GameObject BitMask: Default already registered"), std::string::npos) << log;
    EXPECT_EQ(StringToLayer("Default"), 0);
    EXPECT_EQ(LayerToString(8), "Default");
}

TEST_F(TagsTest, TypeTreeNamesEveryLayerField)
{
    TypeTree tree;
    BuildTypeTree(*m_TagManager, tree, 0);
    EXPECT_EQ(tree.typeName, "TagManager");
    // One tag list plus 32 layer fields.
    ASSERT_EQ(tree.children.size(), 33u);
    const TypeTree& tags = tree.children.front();
    EXPECT_EQ(tags.m_Name, "tags");
    EXPECT_EQ(tags.typeName, "vector");
    EXPECT_EQ(tags.fieldFlags & 0x800u, 0x800u);
    // The path passes through the Array node that sits between the vector and its element.
    const TypeTree* element = FindTypeTreeNode(tree, "tags.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeName, "string");
    const TypeTree* builtin = FindTypeTreeNode(tree, "Builtin Layer 7");
    const TypeTree* user = FindTypeTreeNode(tree, "User Layer 8");
    ASSERT_NE(builtin, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(builtin->fieldFlags & 0x810u, 0x810u);
    // Masking with 0x810 and expecting 0x800 proves that bit 0x10 is absent on user layers, while
    // built-in ones carry both bits.
    EXPECT_EQ(user->fieldFlags & 0x810u, 0x800u);
    EXPECT_EQ(tree.children.back().m_Name, "User Layer 31");
}

TEST_F(TagsTest, AConvertingReadKeepsWhatTheDataLacks)
{
    RegisterTag("Enemy", 20000);
    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*m_TagManager, bytes);
    TypeTree tree;
    BuildTypeTree(*m_TagManager, tree, 0);
    // Stored data without the tag list: the list's 4-byte count, "Enemy" (4 + 5 bytes,
    // padded to 12) and the closing empty name (4 bytes) go.
    tree.children.pop_front();
    // The bytes must shrink together with the tree, 20 in all; otherwise the reader would take tag
    // bytes for the first layer name.
    bytes.erase(bytes.begin(), bytes.begin() + 4 + 12 + 4);

    VectorCache cache(bytes);
    SafeBinaryRead reader;
    reader.Init(cache, tree, 0, static_cast<std::int64_t>(bytes.size()), 0);
    m_TagManager->VirtualTransfer(reader);
    reader.GetCachedReader().End();

    // The tables were not reset before this read, so "Enemy" remains only if a field missing from
    // the stored tree leaves the current value untouched.
    EXPECT_EQ(StringToTag("Enemy"), 20000);
    EXPECT_EQ(StringToLayer("Water"), 4);
}
