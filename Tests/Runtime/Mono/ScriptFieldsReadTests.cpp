// Reading script fields back through the streamed readers of either byte order and the
// converting reader, from data of the same script and of older versions of it.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptFieldsFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <cstring>

namespace
{
// Writes in the machine's own byte order, matching what Write produces. The fatal assertion leaves
// this helper before the copy if the value would not fit, but the calling test carries on.
void PutInt32(FieldBytes& bytes, std::size_t offset, std::int32_t value)
{
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &value, 4);
}
} // namespace

TEST_F(ScriptFieldsTest, EveryReaderGivesBackWhatWasWritten)
{
    GameObject& first = MakeGameObject("first");
    GameObject& second = MakeGameObject("second");
    MonoObject* source = New("AllKinds");
    Call(source, "Scramble");
    SetObjectField(source, "names", nullptr);
    // Takes two arguments, so the fixture's Call, which looks for methods without parameters,
    // cannot be used.
    MonoMethod* setTargets = mono_class_get_method_from_name(mono_object_get_class(source), "SetTargets", 2);
    ASSERT_NE(setTargets, nullptr);
    void* targets[] = {GetScriptWrapper(&first), GetScriptWrapper(&second)};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(setTargets, source, targets, &exception);
    ASSERT_EQ(exception, nullptr);

    // Written before ResetSkipped runs, while the skipped fields still hold scrambled values; if
    // those leaked into the data, the comparison with the defaults below would show it.
    const FieldBytes native = Write(source);
    const TypeTree tree = Tree(source);
    const FieldBytes swapped = Swap(tree, native);
    // What a fresh object holds in the fields that are not serialized.
    Call(source, "ResetSkipped");
    const std::string expected = Describe(source);
    const std::string defaults = CallText(New("AllKinds"), "SkippedFields");

    // All readers share one signature and ignore the inputs they do not need. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    struct Case
    {
        const char* name;
        void (*read)(MonoObject*, const TypeTree&, const FieldBytes&, const FieldBytes&);
    };
    const Case cases[] = {
        {"fast", [](MonoObject* o, const TypeTree&, const FieldBytes& n, const FieldBytes&) { ReadFast(o, n); }},
        {"swapped", [](MonoObject* o, const TypeTree&, const FieldBytes&, const FieldBytes& s) { ReadSwapped(o, s); }},
        {"safe", [](MonoObject* o, const TypeTree& t, const FieldBytes& n, const FieldBytes&) { ReadSafe(o, t, n); }},
        {"safe big-endian",
         [](MonoObject* o, const TypeTree& t, const FieldBytes&, const FieldBytes& s) { ReadSafe(o, t, s, true); }},
    };
    for (const Case& c : cases)
    {
        MonoObject* copy = New("AllKinds");
        c.read(copy, tree, native, swapped);
        // The null string array comes back empty from every reader; the rest unchanged.
        std::string text = Describe(copy);
        EXPECT_NE(text.find("names=[]"), std::string::npos) << c.name;
        EXPECT_NE(text.find("curve=Curve[Keyframe{time=0 value=1 inTangent=2 outTangent=3},Keyframe{time=1.5 value=-4"),
                  std::string::npos)
            << c.name;
        // The source had null here and the copy now has an empty array, which would print
        // differently. Once the empty array has been checked, it is set back to null so that the
        // full texts can be compared.
        SetObjectField(copy, "names", nullptr);
        EXPECT_EQ(Describe(copy), expected) << c.name;
        // Skipped fields are neither read nor disturbed.
        EXPECT_EQ(CallText(copy, "SkippedFields"), defaults) << c.name;
    }
}

// Enums are stored as 4-byte ints whatever their size in the script. Reading one back must write
// no more than the field's real size, or the fields next to it change; comparing the full text of
// the object catches that.
TEST_F(ScriptFieldsTest, EnumsOfEverySizeKeepTheirValuesAndNeighbours)
{
    MonoObject* source = New("EnumSizes");
    Call(source, "Scramble");
    const TypeTree tree = Tree(source);
    for (const char* field : {"small", "medium", "normal", "large"})
    {
        ASSERT_NE(FindChild(tree, field), nullptr) << field;
        EXPECT_EQ(FindChild(tree, field)->typeName, "int") << field;
        EXPECT_EQ(FindChild(tree, field)->byteCount, 4) << field;
    }
    EXPECT_EQ(ArrayElement(*FindChild(tree, "largeArray"))->typeName, "int");

    const FieldBytes native = Write(source);
    // The one-byte enum comes first, widened to 4 bytes.
    ASSERT_GE(native.size(), 4u);
    std::int32_t small = 0;
    std::memcpy(&small, native.data(), 4);
    // 250 does not fit a signed byte, so this also shows that the value is widened without a sign:
    // the byte FA would otherwise become -6.
    EXPECT_EQ(small, 250);

    const FieldBytes swapped = Swap(tree, native);
    MonoObject* fast = New("EnumSizes");
    ReadFast(fast, native);
    MonoObject* reversed = New("EnumSizes");
    ReadSwapped(reversed, swapped);
    MonoObject* safe = New("EnumSizes");
    ReadSafe(safe, tree, native);
    const std::string expected = Describe(source);
    // Checks the expected text itself first, since comparing copies with the source proves little
    // if the source never held the value.
    EXPECT_NE(expected.find("large=Five"), std::string::npos) << expected;
    EXPECT_EQ(Describe(fast), expected);
    EXPECT_EQ(Describe(reversed), expected);
    EXPECT_EQ(Describe(safe), expected);
}

TEST_F(ScriptFieldsTest, SafeReadOfAnOlderScriptMatchesFieldsByName)
{
    MonoObject* older = New("VersionOne");
    const TypeTree tree = Tree(older);
    const FieldBytes bytes = Write(older);

    MonoObject* current = New("VersionTwo");
    ReadSafe(current, tree, bytes);
    // A float stored where an int is now read converts only through a registered converter.
    const int retyped = FindConverter("float", "int") != nullptr ? 2 : -1;
    const std::string expected = "VersionTwo{kept=1 retyped=" + std::to_string(retyped) +
                                 " added=\"initial\" addedNumber=77 numbers=[1,2] nullText=\"\" nullArray=[] "
                                 "inner=Inner{value=5 label=\"v1\"} renamedClass=OtherInner{weight=0.5} "
                                 "list=List[8,9]}";
    EXPECT_EQ(Describe(current), expected);
    // The list's capacity of 4 held 2 items: it now has an item array of exactly 2.
    EXPECT_EQ(CallInt(current, "ListCapacity"), 2);

    // A nested class stored under another class name keeps its constructed values, and
    // says so.
    MonoObject* source = New("VersionTwoSource");
    MonoObject* renamed = New("VersionTwo");
    std::string text;
    {
        // The inner scope ends the capture before the expectations run, so their failures are not
        // swallowed. The text has to be taken while the capture is still alive.
        CapturedOutput output;
        ReadSafe(renamed, Tree(source), Write(source));
        text = output.Text();
    }
    EXPECT_NE(Describe(renamed).find("renamedClass=OtherInner{weight=0.5}"), std::string::npos);
    EXPECT_NE(text.find("Fields: the stored field renamedClass of type Inner cannot be read as OtherInner; it keeps "
                        "its default"),
              std::string::npos)
        << text;
}

TEST_F(ScriptFieldsTest, SafeReadReusesArraysOfTheStoredLengthOnly)
{
    MonoObject* two = New("Containers");
    MonoObject* four = New("Containers");
    // Each list comes from a new VersionTwo, holding 8 and 9 in an item array of 4. The loop
    // starts at 2, so the first list gets nothing added and the second gets 2 and 3, ending as 8,
    // 9, 2, 3 with its array just full.
    for (auto [object, items] : {std::pair{two, 2}, std::pair{four, 4}})
    {
        MonoObject* list = GetObjectField(New("VersionTwo"), "list");
        SetObjectField(object, "list", list);
        for (int extra = 2; extra < items; ++extra)
        {
            MonoMethod* add = mono_class_get_method_from_name(mono_object_get_class(list), "Add", 1);
            void* arguments[] = {&extra};
            MonoObject* exception = nullptr;
            mono_runtime_invoke(add, list, arguments, &exception);
        }
    }
    // One tree serves both objects, because it describes the fields and their types and not how
    // many elements a list holds.
    const TypeTree tree = Tree(two);

    MonoObject* reader = New("Containers");
    MonoObject* list = GetObjectField(New("VersionTwo"), "list");
    SetObjectField(reader, "list", list);
    ASSERT_EQ(CallInt(reader, "ListCapacity"), 4);
    // Two stored items against an array of 4: the lengths differ, so the list gets a new array of
    // exactly 2.
    ReadSafe(reader, tree, Write(two));
    EXPECT_EQ(CallInt(reader, "ListCapacity"), 2);

    MonoObject* keeper = New("Containers");
    SetObjectField(keeper, "list", GetObjectField(New("VersionTwo"), "list"));
    // Keeps the list's inner array to compare by identity. Four items are stored and the array has
    // length 4, so it has to be filled in place, which the pointer comparison below confirms.
    MonoObject* items = GetObjectField(GetObjectField(keeper, "list"), "_items");
    ReadSafe(keeper, tree, Write(four));
    EXPECT_EQ(GetObjectField(GetObjectField(keeper, "list"), "_items"), items);
    EXPECT_NE(Describe(keeper).find("list=List[8,9,2,3]"), std::string::npos) << Describe(keeper);
}

TEST_F(ScriptFieldsTest, FastReadReplacesValueArraysButKeepsClassArraysOfTheSameLength)
{
    MonoObject* source = New("AllKinds");
    Call(source, "Scramble");
    const FieldBytes bytes = Write(source);

    MonoObject* target = New("AllKinds");
    // Scrambled like the source, so the target's arrays already have the stored lengths and a
    // replacement below cannot be put down to a difference in length.
    Call(target, "Scramble");
    Write(target);
    MonoObject* numbers = GetObjectField(target, "numbers");
    MonoObject* inners = GetObjectField(target, "inners");
    // The first element is remembered too: keeping the array is not enough, the objects in it must
    // also be read in place so that references to them stay valid.
    MonoObject* firstInner = *ScriptArrayElements<MonoObject*>(reinterpret_cast<MonoArray*>(inners));
    ReadFast(target, bytes);
    // An array of plain values is new after the read even at equal length, so code still holding
    // the old one does not see the values just read.
    EXPECT_NE(GetObjectField(target, "numbers"), numbers);
    EXPECT_EQ(GetObjectField(target, "inners"), inners);
    EXPECT_EQ(*ScriptArrayElements<MonoObject*>(reinterpret_cast<MonoArray*>(inners)), firstInner);
}

TEST_F(ScriptFieldsTest, CorruptedArrayCountsAreReportedNotAllocated)
{
    MonoObject* source = New("Containers");
    // Gives numbers its two elements, which fixes the offsets used below: 4 bytes for the list
    // count, 4 for this count and 8 for the values, so the next count is at 16.
    SetObjectField(source, "numbers", GetObjectField(New("VersionOne"), "numbers"));
    const TypeTree tree = Tree(source);
    const FieldBytes bytes = Write(source);
    // list: count 0 at 0; numbers: count 2 at 4, then 1 and 2; inners: count at 16.
    const std::pair<std::size_t, std::int32_t> corruptions[] = {
        {4, -5}, {4, 0x7fffffff}, {16, -1}, {16, 0x10000000},
    };
    for (const auto& [offset, count] : corruptions)
    {
        // Starts again from the intact bytes, so one bad count is tested at a time, and both
        // readers get the same damaged data.
        FieldBytes corrupted = bytes;
        PutInt32(corrupted, offset, count);
        for (bool safe : {false, true})
        {
            // A new recorder for each read, so a message from one reader cannot hide that the
            // other stayed silent.
            LogRecorder log;
            MonoObject* target = New("Containers");
            if (safe)
                ReadSafe(target, tree, corrupted);
            else
                ReadFast(target, corrupted);
            EXPECT_FALSE(log.Entries().empty()) << offset << " " << count << (safe ? " safe" : " fast");
            const char* field = offset == 4 ? "numbers" : "inners";
            // Besides the report, the field has to end up with no elements, not with a part of the
            // data.
            EXPECT_EQ(ScriptArrayLength(reinterpret_cast<MonoArray*>(GetObjectField(target, field))), 0u)
                << offset << " " << count << (safe ? " safe" : " fast");
        }
    }
}
