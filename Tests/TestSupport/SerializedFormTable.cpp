/*
 * Turns the text table into a tree of expected nodes, fills that tree out with implied fields and
 * inherited flags, then walks it beside the actual tree and collects one text per difference. The
 * order matters: expansion needs a complete parse, and the comparison needs the full children and
 * final flags that expansion leaves behind. A table error stops at the first bad line, while
 * differences are gathered and reported together. The entry points that take an object or a class
 * ID only build a tree and end in the same comparison.
 */
#include "Tests/TestSupport/SerializedFormTable.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct ExpectedNode
{
    std::string type;
    std::string name;
    int version = 1;
    std::uint32_t flags = 0;
    bool align = false;
    // Empty when the table gives no size; the comparison then falls back on the primitive width
    // or, for arrays, on -1.
    std::optional<std::int32_t> size;
    std::vector<ExpectedNode> children;
    // Counted from 1 for nodes read from the table; nodes that Expand adds keep 0.
    int line = 0;
};

// Flag bits that the serializer sets on its own and that tables do not state: the value
// type mark and the two alignment bits (the first is compared as `align`).
constexpr std::uint32_t kUnstatedFlags = kValueTypeFieldFlag | kAlignBytesFieldFlag | kAnyChildUsesAlignBytesFieldFlag;

// Reads the next word or double-quoted text from a line; false at the end of the line.
bool NextToken(std::string_view& rest, std::string& token, std::string& error)
{
    // Only spaces separate tokens, so a tab would become part of a word.
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    rest.remove_prefix(start);
    if (rest.front() == '"')
    {
        // There is no escape for a quote inside quoted text: the next quote ends it. The quotes
        // are not part of the token, so "near clip plane" yields the three words as one token.
        std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos)
        {
            // False also means the end of the line, so callers tell the two apart by whether the
            // error text is set.
            error = "unterminated quote";
            return false;
        }
        token.assign(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        return true;
    }
    std::size_t end = rest.find(' ');
    token.assign(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return true;
}

// Base 0 lets the table use decimal or hexadecimal: "16" and "0x10" both give 16, while a leading
// zero means octal, so "010" gives 8. The whole text must be a number, so "4x" is refused. Empty
// text is refused first because strtoll would stop at once on the terminator and pass it as 0.
bool ParseNumber(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0';
}

// Expects an empty error text on entry, because the result at the end is read from it. The line
// may still carry its indent, which the first token read skips.
bool ParseLine(std::string_view text, ExpectedNode& node, std::string& error)
{
    std::string token;
    if (!NextToken(text, node.type, error) || !NextToken(text, node.name, error))
    {
        // An unterminated quote has already set a more exact message, which is kept.
        if (error.empty())
            error = "a node needs a type and a name";
        return false;
    }
    // Each numeric attribute is chosen by its prefix, and the substr offset is that prefix's
    // length, 8 for "version=". A value that is no number makes its condition false, so
    // "version=x" falls through to the last branch and is reported as an unknown attribute.
    while (NextToken(text, token, error))
    {
        long long value = 0;
        if (token == "align")
            node.align = true;
        else if (token.rfind("version=", 0) == 0 && ParseNumber(token.substr(8), value))
            node.version = static_cast<int>(value);
        else if (token.rfind("flags=", 0) == 0 && ParseNumber(token.substr(6), value))
            node.flags = static_cast<std::uint32_t>(value);
        else if (token.rfind("size=", 0) == 0 && ParseNumber(token.substr(5), value))
            node.size = static_cast<std::int32_t>(value);
        else
        {
            error = "unknown attribute \"" + token + "\"";
            return false;
        }
    }
    // The loop also ends on an unterminated quote, which only the error text reveals.
    return error.empty();
}

// Reads the table into a tree of expected nodes under `root`; the first line is the root.
bool ParseTable(std::string_view table, ExpectedNode& root, std::string& error)
{
    // The path from the root to the node read last: stack[d] is the latest node at depth d. The
    // pointers lead into the children vectors of the nodes above, so an entry must be dropped
    // before its parent's vector grows and may move its elements.
    std::vector<ExpectedNode*> stack;
    int lineNumber = 0;
    bool haveRoot = false;
    while (!table.empty())
    {
        std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        ++lineNumber;
        std::size_t indent = line.find_first_not_of(' ');
        // Skipped before the indent is checked, so a comment line may have any indent, yet it
        // still counts towards the line numbers in messages.
        if (indent == std::string_view::npos || line[indent] == '#')
            continue;
        std::string where = "table line " + std::to_string(lineNumber) + ": ";
        if (indent % 2 != 0)
        {
            error = where + "indent must be a multiple of two spaces";
            return false;
        }
        std::size_t depth = indent / 2;
        if (!haveRoot)
        {
            if (depth != 0)
            {
                error = where + "the root must not be indented";
                return false;
            }
            if (!ParseLine(line, root, error))
            {
                error = where + error;
                return false;
            }
            root.line = lineNumber;
            stack.push_back(&root);
            haveRoot = true;
            continue;
        }
        // The stack's size is the deepest level allowed here, one below the last node. After a
        // node at depth 1 it is 2, so depth 2 is a child of that node and depth 3 is refused.
        if (depth == 0 || depth > stack.size())
        {
            error = where + (depth == 0 ? "a second root" : "indented more than one level below its parent");
            return false;
        }
        // Cuts the path back so that its last entry is the new node's parent. With nodes at depths
        // 0, 1 and 2 on the stack, a line at depth 1 leaves only the root. This also drops
        // pointers to earlier siblings before the push below can move them.
        stack.resize(depth);
        ExpectedNode node;
        if (!ParseLine(line, node, error))
        {
            error = where + error;
            return false;
        }
        node.line = lineNumber;
        stack.back()->children.push_back(std::move(node));
        // The address must be that of the element in the vector, taken after the push, since the
        // local node has been moved from.
        stack.push_back(&stack.back()->children.back());
    }
    if (!haveRoot)
        error = "the table is empty";
    return haveRoot;
}

ExpectedNode Leaf(const char* type, const char* name)
{
    ExpectedNode node;
    node.type = type;
    node.name = name;
    return node;
}

// Takes both arguments by value, so the caller's node and children stay as they were.
ExpectedNode WithChildren(ExpectedNode node, std::vector<ExpectedNode> children)
{
    node.children = std::move(children);
    return node;
}

std::vector<ExpectedNode> Floats(std::initializer_list<const char*> names)
{
    std::vector<ExpectedNode> children;
    for (const char* name : names)
        children.push_back(Leaf("float", name));
    return children;
}

bool IsContainerType(const std::string& type)
{
    return type == "vector" || type == "string" || type == "list" || type == "set" || type == "map";
}

// The standard fields of a shared value type, or nothing for any other type.
std::vector<ExpectedNode> StandardFields(const ExpectedNode& node)
{
    const std::string& type = node.type;
    if (type == "string")
    {
        ExpectedNode array = WithChildren(Leaf("Array", "Array"), {Leaf("SInt32", "size"), Leaf("char", "data")});
        array.align = true;
        return {array};
    }
    if (type.rfind("PPtr<", 0) == 0)
    {
        // The file reference pair is hidden, whatever the pointer field's own flags.
        std::vector<ExpectedNode> pair = {Leaf("SInt32", "m_FileID"), Leaf("SInt32", "m_PathID")};
        for (ExpectedNode& half : pair)
            half.flags = kHideInEditorFieldFlag;
        return pair;
    }
    if (type == "Vector2f")
        return Floats({"x", "y"});
    if (type == "Vector3f")
        return Floats({"x", "y", "z"});
    if (type == "Vector4f" || type == "Quaternionf")
        return Floats({"x", "y", "z", "w"});
    // Version 2 is the packed form with a single 32-bit field; other versions have four floats.
    if (type == "ColorRGBA")
        return node.version == 2 ? std::vector<ExpectedNode>{Leaf("UInt32", "rgba")} : Floats({"r", "g", "b", "a"});
    if (type == "Rectf")
        return Floats({"x", "y", "width", "height"});
    if (type == "BitField")
        return {Leaf("UInt32", "m_Bits")};
    if (type == "AABB")
        return {Leaf("Vector3f", "m_Center"), Leaf("Vector3f", "m_Extent")};
    if (type == "Matrix4x4f")
    {
        // Names run row by row from e00, e01 to e33, and the comparison checks that order.
        std::vector<ExpectedNode> children;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                children.push_back(Leaf("float", ("e" + std::to_string(row) + std::to_string(column)).c_str()));
        return children;
    }
    return {};
}

// Applies the shorthands of the header, top down, and fills in inherited flags.
void Expand(ExpectedNode& node, std::uint32_t parentFlags)
{
    // Done before the recursion, so bits reach every level below: a parent with 0x1 and a child
    // with 0x10 make the child 0x11, and its own children start from 0x11.
    node.flags |= parentFlags;
    // Children written in the table win over the standard fields, so a table can spell out a
    // shared type in full. A type without standard fields stays a leaf.
    if (node.children.empty())
        node.children = StandardFields(node);
    else if (IsContainerType(node.type) && node.children.size() == 1 && node.children.front().name == "data")
    {
        // Wraps the lone "data" element as Array with size and data below it. Array is not a
        // container type itself, so the recursion does not wrap it again. A container whose Array
        // node is written out does not match this case and stays as given.
        ExpectedNode array = WithChildren(Leaf("Array", "Array"), {Leaf("SInt32", "size"), node.children.front()});
        array.align = node.type == "string";
        node.children = {array};
    }
    for (ExpectedNode& child : node.children)
        Expand(child, node.flags);
}

// Nothing for other types, which leaves a childless node of such a type without a size check
// unless the table states one or it is an array.
std::optional<std::int32_t> PrimitiveWidth(const std::string& type)
{
    if (type == "bool" || type == "char" || type == "SInt8" || type == "UInt8")
        return 1;
    if (type == "SInt16" || type == "UInt16")
        return 2;
    if (type == "SInt32" || type == "UInt32" || type == "int" || type == "unsigned int" || type == "float")
        return 4;
    if (type == "double")
        return 8;
    return std::nullopt;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Walks both trees depth first and appends to the differences instead of stopping, so one run
// shows every mismatch it can reach. Paths are built from the names in the table.
class Comparer
{
public:
    // parentFlagDifference: the flag bits in which the parent differs; children inherit
    // them, so only a difference of their own is reported again.
    void Compare(const TypeTree& actual, const ExpectedNode& expected, const std::string& path,
                 std::uint32_t parentFlagDifference = 0)
    {
        if (actual.m_Name != expected.name)
            Report(path, "name " + Quoted(actual.m_Name) + ", expected " + Quoted(expected.name));
        if (actual.typeName != expected.type)
            Report(path, "type " + Quoted(actual.typeName) + ", expected " + Quoted(expected.type));
        if (actual.version != expected.version)
            Report(path, "version " + std::to_string(actual.version) + ", expected " + std::to_string(expected.version));
        std::uint32_t actualFlags = actual.fieldFlags & ~kUnstatedFlags;
        std::uint32_t expectedFlags = expected.flags & ~kUnstatedFlags;
        // The bits that differ, either way round. If the parent is 0x1 where 0x0 was expected, a
        // child with the same difference of 0x1 stays silent, and a child that differs by 0x3 is
        // reported.
        const std::uint32_t flagDifference = actualFlags ^ expectedFlags;
        if (flagDifference != 0 && flagDifference != parentFlagDifference)
            Report(path, "flags " + Hex(actualFlags) + ", expected " + Hex(expectedFlags));
        // Read from the raw flags, since the mask above has removed the alignment bits.
        bool actualAlign = (actual.fieldFlags & kAlignBytesFieldFlag) != 0;
        if (actualAlign != expected.align)
            Report(path, actualAlign ? "aligned after the field, expected no alignment"
                                     : "not aligned after the field, expected align");
        bool expectedArray = expected.type == "Array" || expected.type == "TypelessData";
        if ((actual.isArray != 0) != expectedArray)
            Report(path, expectedArray ? "not marked as an array" : "marked as an array");
        // A stated size comes first, then the primitive width for a leaf, then -1 for an array. If
        // none applies, as for a struct without "size=", the byte count is not compared.
        std::optional<std::int32_t> size = expected.size;
        if (!size && expected.children.empty())
            size = PrimitiveWidth(expected.type);
        if (!size && expectedArray)
            size = -1;
        if (size && actual.byteCount != *size)
            Report(path, "size " + std::to_string(actual.byteCount) + ", expected " + std::to_string(*size));
        // Passes on the node's whole difference, including what it shares with its own parent, so
        // a run of inherited differences is reported once at the top.
        CompareChildren(actual, expected, path, flagDifference);
    }

    std::vector<std::string> differences;

private:
    static std::string Hex(std::uint32_t value)
    {
        std::ostringstream text;
        text << "0x" << std::hex << value;
        return text.str();
    }

    void Report(const std::string& path, const std::string& what) { differences.push_back(path + ": " + what); }

    static std::string Describe(const std::string& type, const std::string& name)
    {
        return type + " " + Quoted(name);
    }

    void CompareChildren(const TypeTree& actual, const ExpectedNode& expected, const std::string& path,
                         std::uint32_t flagDifference)
    {
        std::vector<const TypeTree*> actualChildren;
        for (const TypeTree& child : actual.children)
            actualChildren.push_back(&child);
        // With the same names at the same places, children pair up by position, which also pairs
        // children of equal name correctly.
        bool sameNames = actualChildren.size() == expected.children.size();
        for (std::size_t i = 0; sameNames && i < actualChildren.size(); ++i)
            sameNames = actualChildren[i]->m_Name == expected.children[i].name;
        if (sameNames)
        {
            for (std::size_t i = 0; i < actualChildren.size(); ++i)
                Compare(*actualChildren[i], expected.children[i], path + "/" + expected.children[i].name,
                        flagDifference);
            return;
        }
        // Fields missing, extra or out of order: say which, then compare those present in both.
        std::vector<bool> used(actualChildren.size(), false);
        // Index of the last pairing. For a table of a, b, c and actual children a, c, b, the
        // matches are 0, 2, 1, so c is reported because 1 is below 2. A missing field leaves the
        // index alone.
        std::size_t order = 0;
        for (const ExpectedNode& want : expected.children)
        {
            // The child count stands for "not found", which is also what keeps the search loop
            // running.
            std::size_t found = actualChildren.size();
            for (std::size_t i = 0; i < actualChildren.size() && found == actualChildren.size(); ++i)
                if (!used[i] && actualChildren[i]->m_Name == want.name)
                    found = i;
            std::string childPath = path + "/" + want.name;
            if (found == actualChildren.size())
            {
                Report(childPath, "missing (expected " + Describe(want.type, want.name) + " from table line " +
                                      std::to_string(want.line) + ")");
                continue;
            }
            used[found] = true;
            if (found < order)
                Report(childPath, "out of order: child " + std::to_string(found) + " of its parent");
            order = found;
            Compare(*actualChildren[found], want, childPath, flagDifference);
        }
        // Whatever was never paired is an extra field; its subtree is not compared, as there is
        // nothing to hold it against.
        for (std::size_t i = 0; i < actualChildren.size(); ++i)
            if (!used[i])
                Report(path + "/" + actualChildren[i]->m_Name,
                       "not in the table (" + Describe(actualChildren[i]->typeName, actualChildren[i]->m_Name) +
                           ", child " + std::to_string(i) + ")");
    }
};
} // namespace

::testing::AssertionResult TypeTreeMatchesTable(const TypeTree& tree, std::string_view table)
{
    ExpectedNode root;
    std::string error;
    if (!ParseTable(table, root, error))
        return ::testing::AssertionFailure() << "unreadable serialized-form table: " << error;
    // Must come before the comparison: without it a bare "string" would be expected to have no
    // children. The root inherits nothing, hence 0.
    Expand(root, 0);
    Comparer comparer;
    comparer.Compare(tree, root, root.name);
    if (comparer.differences.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << comparer.differences.size() << " difference(s) from the table of " << Quoted(root.type) << ":";
    for (const std::string& difference : comparer.differences)
        failure << "\n  " << difference;
    return failure;
}

::testing::AssertionResult ObjectMatchesTable(Object& object, std::string_view table, std::uint32_t options)
{
    TypeTree tree;
    BuildTypeTree(object, tree, options);
    return TypeTreeMatchesTable(tree, table);
}

::testing::AssertionResult NewObjectMatchesTable(int classID, std::string_view table, std::uint32_t options)
{
    Object* object = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    if (object == nullptr)
        return ::testing::AssertionFailure() << "no object of class " << classID << " could be created";
    ::testing::AssertionResult result = ObjectMatchesTable(*object, table, options);
    // The result carries its own message text and does not refer to the object, so the object can
    // go before the result is returned.
    DestroySingleObject(object);
    return result;
}
