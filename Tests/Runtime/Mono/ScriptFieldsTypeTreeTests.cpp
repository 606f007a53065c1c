// Which script fields are serialized, in which order, and the nodes and bytes they make.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Tests/Runtime/Mono/ScriptFieldsFixture.h"

#include <cstring>

namespace
{
// Keeps the low twelve bits of a node's flags, so that higher bits do not disturb the comparison:
// 0x4900 & 0xFFF is 0x900.
constexpr std::uint32_t kMetaFlagMask = 0xFFF;

// Lists the direct children only, in tree order. Comparing the result therefore checks which
// fields are present, which are absent and how they are ordered.
std::vector<std::string> Names(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (const TypeTree& child : tree.children)
        names.push_back(child.m_Name);
    return names;
}

// Reads four bytes in the machine's byte order; memcpy is used because the offset need not be
// aligned for an int. If fewer than four bytes remain the result is 0, which looks like a real
// zero, so the tests check the buffer's size first. With 12 bytes, offset 8 is the last that can
// be read.
std::int32_t Int32At(const FieldBytes& bytes, std::size_t offset)
{
    std::int32_t value = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
} // namespace

// Checks the complete node list of a class that has one field of each supported kind, then the
// element nodes, flags, sizes and nested children.
TEST_F(ScriptFieldsTest, EveryFieldKindHasItsNodeInDeclarationOrder)
{
    MonoObject* object = New("AllKinds");
    const TypeTree tree = Tree(object);
    // The order is part of the check. An array or list of a nested class carries the class's name
    // on its own node, as in "inners Inner", while the other arrays and lists are typed "vector".
    const std::vector<std::string> expected = {
        "flag UInt8",        "small UInt8",     "count int",          "ratio float",
        "precise double",    "title string",    "v2 Vector2f",        "v3 Vector3f",
        "v4 Vector4f",       "area Rectf",      "rotation Quaternionf", "matrix Matrix4x4f",
        "tint ColorRGBA",    "mask BitField",   "mode int",           "target PPtr<$GameObject>",
        "inner Inner",       "numbers vector",  "floats vector",      "bytes vector",
        "switches vector",   "names vector",    "points vector",      "colors vector",
        "masks vector",      "modes vector",    "targets vector",     "inners Inner",
        "list vector",       "innerList Inner", "nameList vector",    "curve AnimationCurve",
    };
    EXPECT_EQ(ChildNamesAndTypes(tree), expected);

    // The element's type is held one level down. For nested classes it reads "Generic Mono", since
    // the class name already sits on the container node.
    const std::pair<const char*, const char*> elements[] = {
        {"numbers", "int"},     {"floats", "float"},       {"bytes", "UInt8"},
        {"switches", "UInt8"},  {"names", "string"},       {"points", "Vector3f"},
        {"colors", "ColorRGBA"}, {"masks", "BitField"},    {"modes", "int"},
        {"targets", "PPtr<$GameObject>"}, {"inners", "Generic Mono"}, {"list", "int"},
        {"innerList", "Generic Mono"}, {"nameList", "string"},
    };
    for (const auto& [field, elementType] : elements)
    {
        const TypeTree* node = FindChild(tree, field);
        // A fatal check, because the lines below dereference the node; the first missing field
        // ends the test and is named in the message.
        ASSERT_NE(node, nullptr) << field;
        const TypeTree* element = ArrayElement(*node);
        ASSERT_NE(element, nullptr) << field;
        EXPECT_EQ(element->typeName, elementType) << field;
        EXPECT_EQ(node->fieldFlags & kMetaFlagMask, 0x800u) << field;
    }

    for (const char* field : {"flag", "small"})
    {
        const TypeTree* node = FindChild(tree, field);
        ASSERT_NE(node, nullptr);
        // 0x900 is the 0x800 that the other fields have plus 0x100, and in this test only the two
        // one-byte fields carry it. The alignment flag is tested on the unmasked value.
        EXPECT_EQ(node->fieldFlags & kMetaFlagMask, 0x900u) << field;
        EXPECT_EQ(node->byteCount, 1) << field;
        EXPECT_TRUE(node->fieldFlags & kAlignBytesFieldFlag) << field;
    }
    for (const char* field : {"count", "ratio", "precise", "title", "v3", "mask", "target", "inner"})
        EXPECT_EQ(FindChild(tree, field)->fieldFlags & kMetaFlagMask, 0x800u) << field;
    EXPECT_EQ(FindChild(tree, "precise")->byteCount, 8);

    // A nested class holds its own fields; a reference holds the file and path pair.
    EXPECT_EQ(ChildNamesAndTypes(*FindChild(tree, "inner")),
              (std::vector<std::string>{"value int", "label string"}));
    EXPECT_EQ(ChildNamesAndTypes(*FindChild(tree, "target")),
              (std::vector<std::string>{"m_FileID SInt32", "m_PathID SInt32"}));
    // The element node has the same children as the single field inner, although its type name
    // differs.
    EXPECT_EQ(ChildNamesAndTypes(*ArrayElement(*FindChild(tree, "inners"))),
              (std::vector<std::string>{"value int", "label string"}));
    EXPECT_EQ(ChildNamesAndTypes(*FindChild(tree, "mask")), (std::vector<std::string>{"m_Bits UInt32"}));
    EXPECT_EQ(FindChild(tree, "mask")->version, 2);
    EXPECT_EQ(ChildNamesAndTypes(*FindChild(tree, "curve")),
              (std::vector<std::string>{"m_Curve set", "m_PreInfinity int", "m_PostInfinity int"}));
}

// Each case builds a tree for one script class and compares the names of its top-level fields, so
// a field that should stay out fails the test just as a missing one does.
TEST_F(ScriptFieldsTest, VisibilityAndAttributesChooseTheFields)
{
    // Base fields come before derived ones. In DerivedWithAttribute the base contributes only
    // baseA, while the derived level also shows derivedHidden. DerivedPlain is the reverse:
    // baseHidden appears, but from the derived level only derivedA.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"Visibility", {"a", "c"}},
        {"VisibilityAll", {"a", "b", "c", "d", "e"}},
        // The attribute of one class level covers that level's fields only.
        {"DerivedWithAttribute", {"baseA", "derivedA", "derivedHidden"}},
        {"DerivedPlain", {"baseHidden", "derivedA"}},
    };
    for (const auto& [className, expected] : cases)
        EXPECT_EQ(Names(Tree(New(className))), expected) << className;
}

// Checks raw bytes and not a round trip, since a reader and a writer that both left out the
// padding would still agree with each other.
TEST_F(ScriptFieldsTest, BoolIsOneByteFollowedByAlignment)
{
    MonoObject* object = New("AllKinds");
    Call(object, "Scramble");
    const FieldBytes bytes = Write(object);
    // Both the eight-byte range and the int at offset 8 need this length.
    ASSERT_GE(bytes.size(), 12u);
    // flag = false, 3 zero bytes; small = 201, 3 zero bytes; then count.
    EXPECT_EQ((FieldBytes(bytes.begin(), bytes.begin() + 8)), (FieldBytes{0, 0, 0, 0, 201, 0, 0, 0}));
    // flag starts at 0, small at 4 and count at 8. Without the padding after each one-byte value,
    // count would start at offset 2.
    EXPECT_EQ(Int32At(bytes, 8), -123456);
}

// Follows a chain of nested classes, each holding the next, and checks where the tree stops. The
// limit keeps deeply nested script classes from growing the tree without end.
TEST_F(ScriptFieldsTest, NestedClassesStopBelowDepthSixteen)
{
    const TypeTree tree = Tree(New("DepthRoot"));
    const TypeTree* node = FindChild(tree, "next");
    int depth = 0;
    const TypeTree* deepest = nullptr;
    while (node != nullptr)
    {
        // Counted before the name check, because the root is not a link: the first "next" node
        // must be Link1, the second Link2 and so on.
        ++depth;
        EXPECT_EQ(node->typeName, "Link" + std::to_string(depth));
        deepest = node;
        node = FindChild(*node, "next");
    }
    EXPECT_EQ(depth, 16);
    ASSERT_NE(deepest, nullptr);
    // At the limit the nested field is left out altogether. Link16 keeps its plain field "level"
    // and gets no empty "next" node.
    EXPECT_EQ(Names(*deepest), (std::vector<std::string>{"level"}));
}

// Writing is not read-only: it fills some null fields of the object being written. The test checks
// both the object after the write and the bytes.
TEST_F(ScriptFieldsTest, WritingCreatesMissingObjectsAndWritesNullsEmpty)
{
    MonoObject* object = New("Containers");
    // Has to run before the field lookups below, which depend on what the write put into the
    // object.
    const FieldBytes bytes = Write(object);

    // A null list becomes an empty list; a null nested object a constructed one; a null
    // array stays null and is written with count 0.
    MonoObject* list = GetObjectField(object, "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CallInt(object, "ListCapacity"), 0);
    MonoObject* inner = GetObjectField(object, "inner");
    ASSERT_NE(inner, nullptr);
    // The value 11 is set by the class itself, so it shows that the new object was constructed and
    // not just allocated as zeros.
    EXPECT_EQ(GetIntField(inner, "value"), 11);
    EXPECT_EQ(GetObjectField(object, "numbers"), nullptr);

    // list, numbers, inners: count 0 each; inner: 11 and "inner"; text: length 0.
    ASSERT_EQ(bytes.size(), 3 * 4 + 4 + 4 + 8 + 4u);
    EXPECT_EQ(Int32At(bytes, 0), 0);
    EXPECT_EQ(Int32At(bytes, 4), 0);
    EXPECT_EQ(Int32At(bytes, 8), 0);
    // inner follows the three counts: its value at 12, the string length 5 at 16, then five
    // characters padded to eight bytes at 20 to 27. That leaves the length of text at 28 and makes
    // 32 bytes in all.
    EXPECT_EQ(Int32At(bytes, 12), 11);
    EXPECT_EQ(Int32At(bytes, 16), 5);
    EXPECT_EQ(Int32At(bytes, 28), 0);

    // A null curve field gets a new curve, written as one without keys.
    MonoObject* kinds = New("AllKinds");
    // Called only for its effect on the object; the bytes are not looked at.
    Write(kinds);
    const std::string text = Describe(kinds);
    EXPECT_NE(text.find("curve=Curve[]"), std::string::npos) << text;
}

// Covers two rules for filled containers: a null element of a class array is replaced by a
// constructed object, and a list is stored by its item count, not by its capacity.
TEST_F(ScriptFieldsTest, ListsWriteTheirCountAndNullElementsAreConstructed)
{
    MonoObject* object = New("AllKinds");
    Call(object, "Scramble");
    const FieldBytes bytes = Write(object);
    // The walk replaced the null element of the class array before writing it.
    const std::string text = Describe(object);
    // Elements 1 and 3 keep their values, and the constructed one between them shows its class
    // defaults, 11 and "inner". Describe has to come after Write to see it.
    EXPECT_NE(text.find("inners=[Inner{value=1 label=\"one\"},Inner{value=11 label=\"inner\"},Inner{value=3"),
              std::string::npos)
        << text;
    // The list of capacity 8 holding 3 items reads back with exactly 3.
    MonoObject* copy = New("AllKinds");
    ReadFast(copy, bytes);
    EXPECT_NE(Describe(copy).find("list=List[4,5,6]"), std::string::npos) << Describe(copy);
}

// A script constructor that throws must not abort the write or leave a null behind. The object
// that was already allocated is kept and serialized, both as a single field and as an array
// element.
TEST_F(ScriptFieldsTest, AnObjectWhoseConstructorThrowsStaysInUse)
{
    MonoObject* holder = New("ThrowingInnerHolder");
    // A new array of one slot, left null, so that the write has to construct the element.
    SetObjectField(holder, "inners", reinterpret_cast<MonoObject*>(NewScriptArray(Class("ThrowingInner"), 1)));
    const FieldBytes bytes = Write(holder);
    // The field initialiser ran before the constructor's body threw.
    MonoObject* inner = GetObjectField(holder, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetIntField(inner, "value"), 3);
    // Reads the first slot directly; the array was made with length 1, so there is one.
    MonoObject* element = *ScriptArrayElements<MonoObject*>(reinterpret_cast<MonoArray*>(GetObjectField(holder, "inners")));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(GetIntField(element, "value"), 3);
    // inner.value, then the array's count and its one element.
    ASSERT_EQ(bytes.size(), 12u);
    // Three ints make the 12 bytes: inner's value at 0, the count at 4 and the element's value at
    // 8.
    EXPECT_EQ(Int32At(bytes, 4), 1);
}
