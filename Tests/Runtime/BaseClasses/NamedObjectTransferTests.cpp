/*
 * Builds the type tree of a named asset and checks that its name is described as one hidden,
 * aligned string made of a character array.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/Runtime/BaseClasses/ObjectTestFixture.h"

using NamedObjectTransferTest = ObjectTest;

TEST_F(NamedObjectTransferTest, NameIsOneAlignedStringFieldUnderTheClassRoot)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0, asset, static_cast<std::int64_t>(sizeof(TestAsset)));
    // Transfer describes only the members, so the root node around them has to be opened and
    // closed here.
    builder.BeginField("Base", asset->GetClassName().c_str(), asset, 0);
    asset->Transfer(builder);
    builder.EndField();

    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "TestAsset");
    ASSERT_EQ(tree.children.size(), 1u);
    const TypeTree& name = tree.children.front();
    EXPECT_EQ(name.m_Name, "m_Name");
    EXPECT_EQ(name.typeName, "string");
    EXPECT_EQ(name.fieldFlags & kHideInEditorFieldFlag, kHideInEditorFieldFlag);
    EXPECT_EQ(name.fieldFlags & kAlignBytesFieldFlag, kAlignBytesFieldFlag);
    ASSERT_EQ(name.children.size(), 1u);
    EXPECT_EQ(name.children.front().m_Name, "Array");
    // The path starts below the root, so "Base" is not part of it.
    const TypeTree* element = FindTypeTreeNode(tree, "m_Name.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeName, "char");
    EXPECT_EQ(element->byteCount, 1);
    DestroySingleObject(asset);
}
