/*
 * Checks how a text asset keeps its name, text and path. The first test sends an asset through a
 * "mainData" file and inspects its type tree. The others contrast the two setters: SetScriptText
 * filters text that is not UTF-8 and marks the asset dirty, while SetScriptTextUnchecked does
 * neither.
 */
#include "Runtime/Misc/Loading/TextAsset.h"

#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"

#include <gtest/gtest.h>

using namespace settings_test;

namespace
{
TEST(TextAsset, NameTextAndPathRoundTripInThatOrder)
{
    ObjectHandle<TextAsset> written = CreateManagedObject<TextAsset>();
    written->SetName("Credits");
    // Stored as given, bytes of any value included.
    written->SetScriptTextUnchecked(std::string("Line one\nZ\xC3\xBCrich\n\xFF\0end", 22));
    written->SetPathName("Assets/Text/Credits.txt");

    TemporaryFolder folder;
    const std::string path = WriteMainData(folder, {{written.get(), 5}});
    ObjectHandle<TextAsset> read = ReadStoredObject<TextAsset>(path, 5);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName(), "Credits");
    // The length 22 is needed because of the embedded zero byte; without it the string would end
    // after 18 bytes.
    EXPECT_EQ(read->GetScriptText(), std::string("Line one\nZ\xC3\xBCrich\n\xFF\0end", 22));
    EXPECT_EQ(read->GetPathName(), "Assets/Text/Credits.txt");
    EXPECT_EQ(read->GetScriptClassName(), "");

    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    // The transfer runs against a tree builder instead of a file, so the children appear in the
    // order the fields are transferred.
    written->VirtualTransfer(builder);
    EXPECT_EQ(tree.typeName, "TextAsset");
    std::vector<std::string> fields;
    for (const TypeTree& field : tree.children)
    {
        fields.push_back(field.m_Name + ":" + field.typeName);
        EXPECT_NE(field.fieldFlags & kAlignBytesFieldFlag, 0u) << field.m_Name;
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_Script:string", "m_PathName:string"}));
    // The mask keeps the low twelve bits, leaving out the alignment flag already checked in the
    // loop.
    EXPECT_EQ(FindTypeTreeNode(tree, "m_Script")->fieldFlags & 0xFFF, 0x1u);
    EXPECT_EQ(FindTypeTreeNode(tree, "m_PathName")->fieldFlags & 0xFFF, 0x1u);
}

struct ScriptTextCase
{
    std::string given;
    std::string stored;
};

// Validity is judged for the whole text: in the fifth case the lone 0xFF also costs the valid pair
// 0xC3 0xA9 and the 0x7F, leaving "abc".
TEST(TextAsset, TextThatIsNotUtf8KeepsOnlyItsBytesBelow127)
{
    // Some literals are split because "b" or "c" right after a hex escape would be read as another
    // of its digits.
    const ScriptTextCase cases[] = {
        // Valid UTF-8 is kept whatever its bytes, 127 included.
        {"plain text", "plain text"},
        {"caf\xC3\xA9 \xE2\x9C\x93 \x7F", "caf\xC3\xA9 \xE2\x9C\x93 \x7F"},
        {"", ""},
        // A lone 0xE9 spoils the text: the bytes of 127 and above go, the rest stay in order.
        {"caf\xE9 au lait", "caf au lait"},
        {"a\x7F" "b\xC3\xA9\xFF" "c", "abc"},
        // A truncated sequence at the end.
        {"tail\xE2\x9C", "tail"},
    };
    for (const ScriptTextCase& c : cases)
    {
        ObjectHandle<TextAsset> asset = CreateManagedObject<TextAsset>();
        // Cleared first, so that the bits found below can only come from the setter.
        asset->ClearDirtyBits(Object::kDirtyMask);
        // The result is true even when bytes were dropped.
        EXPECT_TRUE(asset->SetScriptText(c.given));
        EXPECT_EQ(asset->GetScriptText(), c.stored) << c.given;
        EXPECT_EQ(asset->GetFlagWord() & Object::kDirtyMask, Object::kDirtyMask);
    }
}

TEST(TextAsset, UncheckedTextIsStoredAsGivenWithoutMarkingTheAssetDirty)
{
    ObjectHandle<TextAsset> asset = CreateManagedObject<TextAsset>();
    asset->ClearDirtyBits(Object::kDirtyMask);
    // The lone 0xE9 that SetScriptText would drop stays in place here.
    asset->SetScriptTextUnchecked("Shader \xE9");
    EXPECT_EQ(asset->GetScriptText(), "Shader \xE9");
    EXPECT_EQ(asset->GetFlagWord() & Object::kDirtyMask, 0u);
}
} // namespace
