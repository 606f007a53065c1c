/*
 * Checks type trees from three sides: what the builder produces for small types, how stored trees
 * in versions 2 to 6 are read or skipped, and how trees are compared, searched, copied and moved.
 * One versioned layout serves most tests, with a different flag bit on each flagged field so that
 * inheritance can be followed. Stored bytes come from the data writer, and each reader check is
 * paired with the walk that only skips, which must accept the same input and stop at the same
 * place.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Serialize/StoredTypeTreeWriter.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The smallest possible tree: without a field, only the root remains.
struct NoFields
{
    DECLARE_SERIALIZE(NoFields)
};
template <class TransferFunction>
void NoFields::Transfer(TransferFunction&)
{
}

struct Point
{
    float x = 0, y = 0, z = 0;
    DECLARE_SERIALIZE(Point)
};
template <class TransferFunction>
void Point::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

struct OneString
{
    std::string m_Name;
    DECLARE_SERIALIZE(OneString)
};
template <class TransferFunction>
void OneString::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
}

// A versioned class: a flagged bool, an alignment between fields, a nested value and a
// vector whose elements inherit the vector's flags.
struct VersionedLayout
{
    bool enabled = false;
    int count = 0;
    Point where;
    std::vector<int> values;
    DECLARE_SERIALIZE(VersionedLayout)
};
// The bits 0x10, 0x800 and 0x40 differ so that a test can tell which field a child's flag came
// from. The alignment call marks the field before it, m_Enabled, not the one after.
template <class TransferFunction>
void VersionedLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(3);
    transfer.Transfer(enabled, "m_Enabled", 0x10);
    transfer.Align();
    transfer.Transfer(count, "m_Count");
    transfer.Transfer(where, "m_Where", 0x800);
    transfer.Transfer(values, "m_Values", 0x40);
}

// The value is a parameter and ends with the call, so a test may use the layout in the returned
// tree but must not follow a field address in it.
template <class T>
TypeTree BuildTree(T value = T())
{
    TypeTree tree;
    BuildTypeTreeOfValue(value, tree);
    return tree;
}

// Steps an iterator without a bounds check, so the index must be below the number of children;
// tests check the count first where it is in doubt.
const TypeTree& Child(const TypeTree& node, std::size_t index)
{
    auto it = node.children.begin();
    std::advance(it, index);
    return *it;
}

// Keeps the cursor to itself, so it suits tests that care only whether the read succeeds.
bool ReadStored(const std::vector<std::uint8_t>& bytes, TypeTree& tree, int version, bool bigEndian)
{
    const std::uint8_t* cursor = bytes.data();
    return TypeTree::Read(tree, cursor, bytes.data() + bytes.size(), version, bigEndian);
}
} // namespace

// The size is 0, not -1: an empty class has a known size, while -1 marks a variable one.
TEST(TypeTreeBuilder, ClassWithoutFieldsIsOnlyTheRoot)
{
    TypeTree tree = BuildTree<NoFields>();
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "NoFields");
    EXPECT_EQ(tree.byteCount, 0);
    EXPECT_EQ(tree.nodeIndex, 0);
    EXPECT_TRUE(tree.children.empty());
}

// Builds into a local tree so that the children's parent links can be compared with its address.
// Three floats give offsets 0, 4 and 8 and a total of 12; the root takes index 0, so child i has
// index i + 1.
TEST(TypeTreeBuilder, FixedFieldsSumTheirSizesAndNumberTheNodes)
{
    Point point;
    TypeTree tree;
    BuildTypeTreeOfValue(point, tree);
    EXPECT_EQ(tree.byteCount, 12);
    const char* names[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        const TypeTree& child = Child(tree, i);
        EXPECT_EQ(child.m_Name, names[i]);
        EXPECT_EQ(child.typeName, "float");
        EXPECT_EQ(child.byteCount, 4);
        EXPECT_EQ(child.nodeIndex, i + 1);
        EXPECT_EQ(child.byteOffset, 4 * i);
        EXPECT_EQ(child.parent, &tree);
    }
}

// A string's size varies, so the array, the field and the root all report -1. The alignment mark
// sits on the array node, and the levels above carry only the summary bit saying that something
// below is aligned.
TEST(TypeTreeBuilder, StringIsAnArrayOfCharAlignedInsideTheField)
{
    TypeTree tree = BuildTree<OneString>();
    EXPECT_EQ(tree.byteCount, -1);
    const TypeTree& field = Child(tree, 0);
    EXPECT_EQ(field.typeName, "string");
    EXPECT_EQ(field.byteCount, -1);
    EXPECT_EQ(field.fieldFlags, static_cast<std::uint32_t>(kAnyChildUsesAlignBytesFieldFlag));
    const TypeTree& array = Child(field, 0);
    EXPECT_EQ(array.m_Name, "Array");
    EXPECT_EQ(array.typeName, "Array");
    EXPECT_EQ(array.isArray, 1);
    EXPECT_EQ(array.byteCount, -1);
    EXPECT_EQ(array.fieldFlags, static_cast<std::uint32_t>(kAlignBytesFieldFlag));
    // Stops the test here if the count is wrong, because Child would otherwise step past the end.
    ASSERT_EQ(array.children.size(), 2u);
    EXPECT_EQ(Child(array, 0).m_Name, "size");
    EXPECT_EQ(Child(array, 0).typeName, "SInt32");
    EXPECT_EQ(Child(array, 0).byteCount, 4);
    EXPECT_EQ(Child(array, 1).m_Name, "data");
    EXPECT_EQ(Child(array, 1).typeName, "char");
    EXPECT_EQ(Child(array, 1).byteCount, 1);
    // The alignment summary spreads to the root.
    EXPECT_TRUE(tree.fieldFlags & kAnyChildUsesAlignBytesFieldFlag);
}

TEST(TypeTreeBuilder, FlagsVersionsAndAlignmentMarks)
{
    TypeTree tree = BuildTree<VersionedLayout>();
    EXPECT_EQ(tree.version, 3);
    // The root gets only the summary bit: the flags of its fields pass down to children, never up.
    EXPECT_EQ(tree.fieldFlags, static_cast<std::uint32_t>(kAnyChildUsesAlignBytesFieldFlag));
    const TypeTree& enabled = Child(tree, 0);
    // The field's own flag and the mark left by the alignment call that followed it. The next
    // field, m_Count, gets neither.
    EXPECT_EQ(enabled.fieldFlags, 0x10u | kAlignBytesFieldFlag);
    EXPECT_EQ(enabled.byteCount, 1);
    EXPECT_EQ(Child(tree, 1).fieldFlags, 0u);
    const TypeTree& where = Child(tree, 2);
    // The nested value keeps version 1; the version 3 set on the outer class does not pass down.
    EXPECT_EQ(where.version, 1);
    EXPECT_EQ(where.byteCount, 12);
    for (const TypeTree& coordinate : where.children)
        EXPECT_EQ(coordinate.fieldFlags, 0x800u);
    // Every node below the vector inherits 0x40; the vector's alignment summary does not.
    const TypeTree& values = Child(tree, 3);
    EXPECT_EQ(values.typeName, "vector");
    const TypeTree& array = Child(values, 0);
    EXPECT_EQ(array.fieldFlags, 0x40u);
    EXPECT_EQ(Child(array, 0).fieldFlags, 0x40u);
    EXPECT_EQ(Child(array, 1).fieldFlags, 0x40u);
    // An element keeps the name "int", while the array's length node is called "SInt32", though
    // both are 32-bit integers. Comparing type names would tell them apart.
    EXPECT_EQ(Child(array, 1).typeName, "int");
    // Nodes are numbered in build order: root 0, m_Enabled 1, m_Count 2, m_Where 3 and its
    // coordinates 4 to 6, m_Values 7, Array 8, size 9, data 10.
    EXPECT_EQ(Child(array, 1).nodeIndex, 10);
    // The fixed fields have known sizes, but the one vector is enough to make the whole class
    // variable.
    EXPECT_EQ(tree.byteCount, -1);
}

// A local struct can't have a member template, so the builder is driven by hand; each BeginField
// needs its EndField for the tree to close properly.
TEST(TypeTreeBuilder, ChildFlagsDoNotInheritTheAlignmentSummary)
{
    struct Outer
    {
        OneString inner;
        int after = 0;
    };
    TypeTree tree;
    Outer outer;
    TypeTreeBuilder builder(tree, 0);
    builder.BeginField("Base", "Outer", &outer, 0);
    builder.Transfer(outer.inner, "inner");
    // The root now carries 0x8000; a later child must not inherit it.
    builder.Transfer(outer.after, "after");
    builder.EndField();
    // Proves that the root did carry the summary bit, so the zero flags of the later child mean
    // that it was held back and not merely absent.
    EXPECT_TRUE(tree.fieldFlags & kAnyChildUsesAlignBytesFieldFlag);
    EXPECT_EQ(Child(tree, 1).fieldFlags, 0u);
}

// Unlike a string, the node is itself the array, with the length and byte children directly under
// it and no "Array" level between. The null address is enough here, since only the layout is
// recorded.
TEST(TypeTreeBuilder, TypelessDataNodeIsAnAlignedByteArray)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    builder.BeginField("Base", "Blob", nullptr, 0);
    std::int32_t count = 5;
    std::int64_t position = 0;
    builder.TransferTypelessData("m_Data", count, position);
    builder.EndTypelessData();
    builder.EndField();
    const TypeTree& data = Child(tree, 0);
    EXPECT_EQ(data.typeName, "TypelessData");
    EXPECT_EQ(data.isArray, 1);
    EXPECT_EQ(data.byteCount, -1);
    EXPECT_TRUE(data.fieldFlags & kAlignBytesFieldFlag);
    EXPECT_EQ(Child(data, 0).typeName, "SInt32");
    EXPECT_EQ(Child(data, 1).typeName, "UInt8");
    EXPECT_EQ(Child(data, 1).byteCount, 1);
    // The position comes out as 4, just past the 32-bit length that precedes the data.
    EXPECT_EQ(position, 4);
}

// Five versions in two byte orders make ten round trips of the same tree.
TEST(TypeTreeRead, EveryStoredFormatReadsBack)
{
    const TypeTree built = BuildTree<VersionedLayout>();
    for (int version = 2; version <= 6; ++version)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big-endian" : ""));
            std::vector<std::uint8_t> bytes;
            WriteStoredTypeTree(built, bytes, version, bigEndian);
            // An extra byte after the tree shows that the reader stops at its end and doesn't take
            // whatever is left; the cursor must finish one byte short of the buffer's end.
            bytes.push_back(0xAB);
            TypeTree read;
            const std::uint8_t* cursor = bytes.data();
            ASSERT_TRUE(TypeTree::Read(read, cursor, bytes.data() + bytes.size(), version, bigEndian));
            EXPECT_EQ(cursor, bytes.data() + bytes.size() - 1);
            // The walk that builds nothing stops where the reader stopped.
            const std::uint8_t* skipped = bytes.data();
            ASSERT_TRUE(TypeTree::SkipStored(skipped, bytes.data() + bytes.size(), version, bigEndian));
            EXPECT_EQ(skipped, cursor);
            // Version 3 stores no flags, so its trees lose their alignment marks.
            EXPECT_EQ(TypeTreesMatch(built, read), version != 3);
            const TypeTree* data = FindTypeTreeNode(read, "m_Values.Array.data");
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->parent->m_Name, "Array");
            // A stored tree has no live object behind it, so offset and address take their unset
            // values.
            EXPECT_EQ(data->byteOffset, -1);
            EXPECT_EQ(data->fieldAddress, nullptr);
            if (version == 3)
            {
                // This version stores no node index either, so it stays -1 while the others give
                // back the 10 assigned by the builder.
                EXPECT_EQ(data->nodeIndex, -1);
                EXPECT_EQ(read.fieldFlags, 0u);
                EXPECT_EQ(data->fieldFlags, 0u);
            }
            else
            {
                EXPECT_EQ(data->nodeIndex, 10);
                EXPECT_EQ(data->fieldFlags, 0x40u);
            }
        }
    }
}

// Each limit is tested on both sides: 50 nested nodes and 5000 children are accepted, 51 and 5001
// refused.
TEST(TypeTreeRead, DepthAndWidthLimits)
{
    struct Case
    {
        // Both tree makers share this signature, so one loop can run the depth and the width
        // cases.
        std::vector<std::uint8_t> (*make)(int, int, bool);
        int size;
        bool reads;
    };
    const Case cases[] = {
        {StoredChain, 50, true},
        {StoredChain, 51, false},
        {StoredWideNode, 5000, true},
        {StoredWideNode, 5001, false},
    };
    for (bool bigEndian : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.size << (bigEndian ? " big-endian" : ""));
            TypeTree tree;
            bool read = false;
            const std::string text =
                CaptureOutput([&] { read = ReadStored(c.make(c.size, 6, bigEndian), tree, 6, bigEndian); });
            EXPECT_EQ(read, c.reads);
            // A refused tree reports the error exactly once, however deep the failure lies, and an
            // accepted one not at all.
            EXPECT_EQ(CountOccurrences(text, "Fatal error while reading file. Header is invalid!"), c.reads ? 0 : 1);
            // The walk keeps the same limits, silently.
            const std::vector<std::uint8_t> bytes = c.make(c.size, 6, bigEndian);
            const std::uint8_t* cursor = bytes.data();
            bool skipped = false;
            EXPECT_EQ(CaptureOutput([&] {
                          skipped = TypeTree::SkipStored(cursor, bytes.data() + bytes.size(), 6, bigEndian);
                      }),
                      "");
            EXPECT_EQ(skipped, c.reads);
            if (!c.reads)
            {
                EXPECT_NE(text.find("..\\..\\Runtime\\Serialize\\TypeTree"), std::string::npos);
            }
        }
    }
    // A failed read leaves the shared depth counters where they were: the deepest legal
    // chain still reads, in both byte orders.
    for (bool bigEndian : {false, true})
    {
        TypeTree tree;
        EXPECT_TRUE(ReadStored(StoredChain(50, 6, bigEndian), tree, 6, bigEndian));
    }
}

// Cuts the stored tree at every length from 0 to one byte short. At 0 the vector is empty and its
// data pointer may be null, so both walks must treat equal start and end as no data.
TEST(TypeTreeRead, TruncatedTreesFailWithoutReadingPastTheEnd)
{
    std::vector<std::uint8_t> bytes;
    WriteStoredTypeTree(BuildTree<VersionedLayout>(), bytes, 6, false);
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        // An exact-size heap copy lets the address sanitizer catch any read beyond it.
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        TypeTree tree;
        const std::uint8_t* cursor = prefix.data();
        EXPECT_FALSE(TypeTree::Read(tree, cursor, prefix.data() + prefix.size(), 6, false)) << length;
        const std::uint8_t* skipped = prefix.data();
        EXPECT_FALSE(TypeTree::SkipStored(skipped, prefix.data() + prefix.size(), 6, false)) << length;
    }
}

TEST(TypeTreesMatch, ComparesLayoutOnly)
{
    const TypeTree base = BuildTree<VersionedLayout>();
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to a plain function pointer, which keeps the table
        // simple.
        void (*change)(TypeTree&);
        bool matches;
    };
    // Only what affects reading the bytes counts as a difference. Of the flags that is the
    // alignment bit 0x4000 alone: setting 0x8040 on a node still matches, setting 0x4000 does not.
    const Case cases[] = {
        {"node index", [](TypeTree& t) { FindTypeTreeNode(t, "m_Count")->nodeIndex = 77; }, true},
        {"array flag", [](TypeTree& t) { FindTypeTreeNode(t, "m_Where")->isArray = 1; }, true},
        {"other flag bits", [](TypeTree& t) { FindTypeTreeNode(t, "m_Count")->fieldFlags |= 0x8040; }, true},
        {"byte offset", [](TypeTree& t) { FindTypeTreeNode(t, "m_Count")->byteOffset = 99; }, true},
        {"version", [](TypeTree& t) { FindTypeTreeNode(t, "m_Where")->version = 2; }, false},
        {"alignment bit", [](TypeTree& t) { FindTypeTreeNode(t, "m_Count")->fieldFlags |= 0x4000; }, false},
        {"size", [](TypeTree& t) { FindTypeTreeNode(t, "m_Where.x")->byteCount = 8; }, false},
        {"name", [](TypeTree& t) { FindTypeTreeNode(t, "m_Where.x")->m_Name = std::string("X"); }, false},
        {"type name", [](TypeTree& t) { FindTypeTreeNode(t, "m_Count")->typeName = "SInt32"; }, false},
        {"child count", [](TypeTree& t) { FindTypeTreeNode(t, "m_Where")->AddChild(); }, false},
    };
    for (const Case& c : cases)
    {
        // Starts again from the untouched tree, so each case differs from it in one change only.
        TypeTree changed = base;
        c.change(changed);
        EXPECT_EQ(TypeTreesMatch(base, changed), c.matches) << c.what;
        // Compares the other way round too, so a missing or an extra child is noticed whichever
        // side it is on.
        EXPECT_EQ(TypeTreesMatch(changed, base), c.matches) << c.what;
    }
}

TEST(FindTypeTreeNode, FollowsExactNamesOnly)
{
    TypeTree tree = BuildTree<VersionedLayout>();
    const TypeTree* x = FindTypeTreeNode(tree, "m_Where.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->typeName, "float");
    EXPECT_EQ(x->parent->m_Name, "m_Where");
    // These cover a name cut short, a name with an extra letter, empty parts at the end, middle
    // and start, an empty path, and a path that goes on below a leaf.
    for (const char* missing : {"m_Wher.x", "m_Where.xx", "m_Where.", "m_Where..x", ".m_Where", "", "m_Where.x.y"})
        EXPECT_EQ(FindTypeTreeNode(tree, missing), nullptr) << missing;
}

// Children point back at their parent, so a tree that changes address must have those links set
// again. The vector moves its trees when it grows, which tests this on top of the plain copy and
// move.
TEST(TypeTree, CopiesAndMovesKeepParentLinks)
{
    TypeTree original = BuildTree<VersionedLayout>();
    TypeTree copy = original;
    std::vector<TypeTree> moved;
    moved.push_back(std::move(copy));
    moved.emplace_back();
    moved.push_back(BuildTree<Point>());
    // Taken only after the last insertion, since growth of the vector would leave an earlier
    // reference dangling.
    const TypeTree& tree = moved[0];
    const TypeTree* data = FindTypeTreeNode(tree, "m_Values.Array.data");
    ASSERT_NE(data, nullptr);
    // Three steps up lead from the data node through Array and m_Values to the root, which must be
    // the tree's present address and not the one it was built at.
    EXPECT_EQ(data->parent->parent->parent, &tree);
    for (const TypeTree& child : tree.children)
        EXPECT_EQ(child.parent, &tree);
    // The original must be intact as well: moving from the copy may not disturb the tree it was
    // copied from.
    EXPECT_TRUE(TypeTreesMatch(tree, original));
}
