/*
 * Checks TypeTreeMatchesTable, which compares a built type tree with a text table of its expected
 * nodes. The sample records supply a tree through their Transfer methods, and two tables, one
 * short and one written out, must both match it. The failure tests then alter the short table one
 * edit at a time, or pass malformed tables, and look for the expected report in the result's
 * message.
 */
#include "Tests/TestSupport/SerializedFormTable.h"

#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct TableSubRecord
{
    unsigned int firstByte = 0;
    int count = 0;
    bool strip = false;
    DECLARE_SERIALIZE(TableSubRecord)
};
template <class TransferFunction>
void TableSubRecord::Transfer(TransferFunction& transfer)
{
    // The explicit type string sets the node's type to "UInt32"; a table that says "unsigned int"
    // is reported as different.
    transfer.TransferWithTypeString(firstByte, "firstByte", "UInt32");
    transfer.Transfer(count, "count");
    transfer.Transfer(strip, "strip");
    // Marks strip, the field just before it, as aligned. The element size stays 4 + 4 + 1 = 9, as
    // the full table states, so padding isn't counted.
    transfer.Align();
}

struct TableSample
{
    std::string m_Name;
    std::vector<TableSubRecord> m_Records;
    bool m_On = false;
    Vector3f m_Where;
    ColorRGBA32 m_Tint;
    Matrix4x4f m_Pose;
    DECLARE_SERIALIZE(TableSample)
};
template <class TransferFunction>
void TableSample::Transfer(TransferFunction& transfer)
{
    // A table line without a version expects 1, so the root line has to say version=2.
    transfer.SetClassVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Records, "m_Records", kHideInEditorFieldFlag);
    transfer.Transfer(m_On, "m_On", 0x800);
    transfer.Align();
    transfer.Transfer(m_Where, "m_Where");
    transfer.Transfer(m_Tint, "m_Tint");
    transfer.Transfer(m_Pose, "m_Pose");
}

// The sample keeps its default values. m_Records is empty, yet the tree still describes its
// element type, which the tables rely on.
TypeTree SampleTree()
{
    TableSample sample;
    TypeTree tree;
    BuildTypeTreeOfValue(sample, tree);
    return tree;
}

// Short form: the children of string, Vector3f, ColorRGBA and Matrix4x4f are left out, and the
// vector's element sits directly below it without the Array and size nodes. Changing a Transfer
// method above means changing this table and the full one.
const char* const kSampleTable = R"(
TableSample Base version=2
  string m_Name
  vector m_Records flags=1
    TableSubRecord data
      UInt32 firstByte
      int count
      bool strip align
  bool m_On flags=0x800 align
  Vector3f m_Where
  ColorRGBA m_Tint version=2
  Matrix4x4f m_Pose
)";

// Replaces the first occurrence only, so the search text must be specific enough to hit the
// intended line.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    std::size_t at = text.find(from);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function that
    // returns a value. The text then comes back unedited.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

TEST(SerializedFormTable, TableWithEveryShorthandMatchesTheBuiltTree)
{
    EXPECT_TRUE(TypeTreeMatchesTable(SampleTree(), kSampleTable));
}

TEST(SerializedFormTable, TheSameTreeWrittenOutInFullMatchesToo)
{
    // Also covers a comment line, a quoted type name and explicit sizes.
    const char* full = R"(
TableSample Base version=2
  string m_Name
    Array Array align
      SInt32 size size=4
      char data
  vector m_Records flags=1
    Array Array
      SInt32 size
      TableSubRecord data size=9
        UInt32 firstByte
        int count
        "bool" strip align
  bool m_On flags=0x800 align
  Vector3f m_Where size=12
    float x
    float y
    float z
  # The 32-bit colour: one word.
  ColorRGBA m_Tint version=2
    UInt32 rgba
  Matrix4x4f m_Pose size=64
)";
    EXPECT_TRUE(TypeTreeMatchesTable(SampleTree(), full));
}

TEST(SerializedFormTable, EachDifferenceIsReportedWithTheNodePath)
{
    struct Case
    {
        const char* what;
        std::string from, to;
        std::string report;
        // A line that must not appear: a difference the children only inherit.
        std::string notReported = "";
    };
    // Edits change the expectation, not the tree, so "expected" in a report is the edited value.
    // Flags pass down to children: flags=4 on count joins the container's 1, giving 0x5 against
    // the tree's 0x1. Child indexes start at 0, which makes m_Where child 3.
    const Case cases[] = {
        {"type", "UInt32 firstByte", "\"unsigned int\" firstByte",
         "Base/m_Records/Array/data/firstByte: type \"UInt32\", expected \"unsigned int\""},
        {"version", "TableSample Base version=2", "TableSample Base",
         "Base: version 2, expected 1"},
        {"flags of a container", "vector m_Records flags=1", "vector m_Records",
         "Base/m_Records: flags 0x1, expected 0x0", "Base/m_Records/Array"},
        {"flags of one element field", "      int count\n", "      int count flags=4\n",
         "Base/m_Records/Array/data/count: flags 0x1, expected 0x5"},
        {"own flags", "bool m_On flags=0x800 align", "bool m_On flags=0x10 align",
         "Base/m_On: flags 0x800, expected 0x10"},
        {"missing alignment", "bool m_On flags=0x800 align", "bool m_On flags=0x800",
         "Base/m_On: aligned after the field, expected no alignment"},
        {"size", "int count", "int count size=2", "Base/m_Records/Array/data/count: size 4, expected 2"},
        {"missing field", "  Vector3f m_Where\n", "  Vector3f m_Where\n  float m_Speed\n",
         "Base/m_Speed: missing (expected float \"m_Speed\" from table line"},
        {"extra field", "  Vector3f m_Where\n", "",
         "Base/m_Where: not in the table (Vector3f \"m_Where\", child 3)"},
        {"order", "  Vector3f m_Where\n  ColorRGBA m_Tint version=2\n",
         "  ColorRGBA m_Tint version=2\n  Vector3f m_Where\n", "Base/m_Where: out of order: child 3"},
        {"32-bit colour read as floats", "ColorRGBA m_Tint version=2", "ColorRGBA m_Tint",
         "Base/m_Tint/r: missing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ::testing::AssertionResult result = TypeTreeMatchesTable(SampleTree(), Replaced(kSampleTable, c.from, c.to));
        ASSERT_FALSE(result);
        const std::string message = result.message();
        // The newline and two spaces anchor the path to the start of a report line; the rest is a
        // prefix match, so a report may stop before the table line number.
        EXPECT_NE(message.find("\n  " + c.report), std::string::npos) << message;
        if (!c.notReported.empty())
        {
            // Being a prefix too, this rules out reports for the Array node and everything below
            // it.
            EXPECT_EQ(message.find("\n  " + c.notReported), std::string::npos) << message;
        }
    }
}

TEST(SerializedFormTable, UnreadableTablesFailWithTheirLine)
{
    struct Case
    {
        const char* table;
        const char* report;
    };
    const Case cases[] = {
        {"", "the table is empty"},
        {"TableSample Base\n   string m_Name", "table line 2: indent must be a multiple of two spaces"},
        {"TableSample Base\n    string m_Name", "table line 2: indented more than one level below its parent"},
        {"TableSample Base\n  string m_Name colour=3", "table line 2: unknown attribute \"colour=3\""},
        {"TableSample Base\n  \"string m_Name", "table line 2: unterminated quote"},
        {"TableSample Base\nTableSample Other", "table line 2: a second root"},
    };
    for (const Case& c : cases)
    {
        ::testing::AssertionResult result = TypeTreeMatchesTable(SampleTree(), c.table);
        ASSERT_FALSE(result) << c.table;
        EXPECT_NE(std::string(result.message()).find(c.report), std::string::npos) << result.message();
    }
}
