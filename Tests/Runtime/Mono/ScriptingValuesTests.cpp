// Strings, arrays, boxed numbers and type objects across the script boundary.

#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <cstdint>
#include <limits>

namespace
{
using ScriptingValuesTest = BindingScriptsTest;

// Looks only in corlib's System namespace, so it takes short names such as "Int32"; classes
// elsewhere, like System.Text, need their own mono_class_from_name call.
MonoClass* CoreClass(const char* name)
{
    return mono_class_from_name(mono_get_corlib(), "System", name);
}

// T must have the size of the named class's value, because mono_value_box copies that many bytes
// from the address of value. A narrower T would make it read past the parameter.
template <class T>
MonoObject* Box(const char* className, T value)
{
    return mono_value_box(mono_domain_get(), CoreClass(className), &value);
}

// Widens byte by byte, one unit per char, so it holds for 7-bit text only; a multi-byte UTF-8
// sequence would become several wrong units.
std::u16string Utf16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

TEST_F(ScriptingValuesTest, NarrowingStopsAtTheFirstWideUnit)
{
    char narrowed[4] = {};
    EXPECT_TRUE(NarrowAsciiUtf16(narrowed, u"abc", 3));
    EXPECT_EQ(std::string(narrowed, 3), "abc");
    // 0x80 is the first value outside 7-bit ASCII. It sits between two plain letters, so looking
    // at the first unit alone would not be enough to refuse it.
    EXPECT_FALSE(NarrowAsciiUtf16(narrowed, u"a\u0080c", 3));
    EXPECT_FALSE(NarrowAsciiUtf16(narrowed, u"\u00e9", 1));
}

// Both paths, on each side of the short-string bound, must give the same UTF-8.
TEST_F(ScriptingValuesTest, ScriptStringsBecomeTheSameUtf8OnEitherPath)
{
    const std::string ascii256(256, 'q');
    const std::string ascii257(257, 'q');
    // Holds sequences of two, three and four UTF-8 bytes; the last character takes a surrogate
    // pair in UTF-16.
    const std::string accented = "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80";
    // The final entry separates the two ways of counting: 255 letters plus one accented letter are
    // 256 UTF-16 units but 257 UTF-8 bytes.
    for (const std::string& text : {std::string(), std::string("a"), ascii256, ascii257, accented,
                                    std::string(255, 'x') + "\xc3\xa9"})
    {
        MonoString* managed = mono_string_new_wrapper(text.c_str());
        EXPECT_EQ(ScriptStringToStdString(managed), text) << text.size();
    }
    // A null string reads as empty, so callers cannot tell it from a real empty one.
    EXPECT_EQ(ScriptStringToStdString(nullptr), "");
}

TEST_F(ScriptingValuesTest, StringLayoutIsWhatTheRuntimeMakes)
{
    MonoString* managed = mono_string_new_wrapper("layout");
    // Has to stop the test on a mismatch, because the next check reads six units straight from the
    // string's memory.
    ASSERT_EQ(ScriptStringLength(managed), 6);
    EXPECT_EQ(std::u16string(ScriptStringChars(managed), 6), Utf16("layout"));
    EXPECT_EQ(CallForString("Probe", "Length", {managed}), "6");
}

TEST_F(ScriptingValuesTest, EngineTextThatIsNotUtf8BecomesAnEmptyString)
{
    // The byte 0xff occurs nowhere in valid UTF-8. The closing 0 is written out because a braced
    // list adds no terminator.
    const char invalid[] = {'a', static_cast<char>(0xff), 'b', 0};
    MonoString* fromInvalid = CStringToScriptString(invalid);
    ASSERT_NE(fromInvalid, nullptr);
    // The whole text is given up, including the valid 'a' and 'b', rather than just the bad byte.
    EXPECT_EQ(ScriptStringLength(fromInvalid), 0);
    ASSERT_NE(CStringToScriptString(nullptr), nullptr);

    // The count ends the text, not the terminator: 3 of the six characters give "abc".
    MonoString* chars = CharsToScriptString("abcdef", 3);
    EXPECT_EQ(ScriptStringToStdString(chars), "abc");
    EXPECT_EQ(ScriptStringToStdString(StdStringToScriptString("\xc3\xa9t\xc3\xa9")), "\xc3\xa9t\xc3\xa9");
}

TEST_F(ScriptingValuesTest, StringsRoundTripThroughAnInternalCall)
{
    const std::string long7bit(300, 'z');
    for (const std::string& text : {std::string("short"), long7bit, std::string("\xe2\x82\xac"), std::string()})
    {
        MonoString* original = StdStringToScriptString(text);
        // The inner call's result is passed next to the original, so the comparison happens on
        // managed strings in the script, without a conversion back to UTF-8 that could hide a
        // matching error.
        MonoObject* same = Call("Probe", "SameText", {original, Call("Probe", "RoundTrip", {original})});
        ASSERT_NE(same, nullptr);
        EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(same))) << text.size();
    }
}

TEST_F(ScriptingValuesTest, ArraysAreFilledWithOneCopyAndReadInPlace)
{
    const std::int32_t values[] = {5, -7, 11};
    MonoArray* array = NewScriptArrayFromData(values, 3, CoreClass("Int32"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(ScriptArrayLength(array), 3u);
    EXPECT_EQ(ScriptArrayElements<std::int32_t>(array)[1], -7);

    // Null data overrides the count: asking for 5 elements still gives a real array, of length 0.
    MonoArray* empty = NewScriptArrayFromData(nullptr, 5, CoreClass("Int32"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptArrayLength(empty), 0u);
    EXPECT_EQ(ScriptArrayLength(nullptr), 0u);

    // The script makes the array; the engine reads its count and elements in place.
    std::int32_t count = 100;
    // 5050 is 100 * 101 / 2, the sum of 1 through 100.
    EXPECT_EQ(CallFor<std::int32_t>("Probe", "Sum", {&count}), 5050);
    EXPECT_EQ(CallFor<std::int32_t>("Probe", "SumOfNull"), 0);
}

TEST_F(ScriptingValuesTest, ArraySizesThatOverflowGiveNoArray)
{
    MonoClass* doubles = CoreClass("Double");
    // About 2^62 elements of 8 bytes each need about 2^65 bytes, which wraps a 64-bit size_t.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
    EXPECT_EQ(NewScriptArray(doubles, huge), nullptr);
    // 2^31 is one more than a signed 32-bit length can hold. Its 2^34 bytes fit in 64 bits, so a
    // check on byte size overflow alone would miss it.
    EXPECT_EQ(NewScriptArray(doubles, std::size_t(1) << 31), nullptr);
    // Each length fits by itself, but their product is 2^40 elements.
    EXPECT_EQ(NewScriptArray2D(std::size_t(1) << 20, std::size_t(1) << 20, doubles), nullptr);
    // The zero makes the product 0, so the oversized first length must be refused on its own.
    EXPECT_EQ(NewScriptArray3D(std::size_t(1) << 40, 0, 2, doubles), nullptr);
    EXPECT_EQ(NewScriptArray(nullptr, 1), nullptr);

    std::size_t bytes = 0;
    EXPECT_TRUE(ScriptArrayByteSize(1000, 8, bytes));
    EXPECT_EQ(bytes, 8000u);
    EXPECT_FALSE(ScriptArrayByteSize(std::numeric_limits<std::size_t>::max(), 2, bytes));
}

TEST_F(ScriptingValuesTest, RectangularArraysHaveTheirRankAndLengths)
{
    MonoArray* plane = NewScriptArray2D(3, 4, CoreClass("Single"));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(ScriptArrayLength(plane), 12u);
    EXPECT_EQ(ScriptArrayDimensionLength(plane, 0), 3u);
    EXPECT_EQ(ScriptArrayDimensionLength(plane, 1), 4u);
    // Mono keeps a separate array class for each rank, so the same element type at rank 1 must not
    // match.
    EXPECT_NE(mono_object_get_class(reinterpret_cast<MonoObject*>(plane)), mono_array_class_get(CoreClass("Single"), 1));
    EXPECT_EQ(mono_object_get_class(reinterpret_cast<MonoObject*>(plane)), mono_array_class_get(CoreClass("Single"), 2));

    MonoArray* volume = NewScriptArray3D(2, 3, 4, CoreClass("Byte"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(ScriptArrayLength(volume), 24u);
    EXPECT_EQ(ScriptArrayDimensionLength(volume, 0), 2u);
    EXPECT_EQ(ScriptArrayDimensionLength(volume, 2), 4u);
    MonoArray* line = NewScriptArray(CoreClass("Single"), 5);
    ASSERT_NE(line, nullptr);
    // Mono's plain one-dimensional arrays carry no bounds table, so dimension 0 has to be answered
    // from the total length.
    EXPECT_EQ(ScriptArrayDimensionLength(line, 0), 5u);
}

TEST_F(ScriptingValuesTest, TypeObjectsNameTheirClass)
{
    MonoClass* vector3 = mono_class_from_name(EngineImage(), "QuarnEngine", "Vector3");
    ASSERT_NE(vector3, nullptr);
    MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(vector3));
    EXPECT_EQ(ReflectionTypeToMonoClass(type), vector3);
    EXPECT_EQ(ReflectionTypeToMonoClass(nullptr), nullptr);
}

TEST_F(ScriptingValuesTest, OnlyABoxedTrueIsTrue)
{
    EXPECT_TRUE(IsBoxedTrue(Box("Boolean", std::uint8_t{1})));
    EXPECT_FALSE(IsBoxedTrue(Box("Boolean", std::uint8_t{0})));
    // The class decides, not the bytes: on a little-endian machine the first byte of this Int32 is
    // also 1.
    EXPECT_FALSE(IsBoxedTrue(Box("Int32", std::int32_t{1})));
    EXPECT_FALSE(IsBoxedTrue(nullptr));
}

TEST_F(ScriptingValuesTest, BoxedNumbersConvertBetweenIntFloatAndDouble)
{
    struct Case
    {
        MonoObject* value;
        BoxedNumberKind kind;
        const char* resultClass;
        // A double holds every int32 and float exactly, so one field and an exact comparison serve
        // all three kinds.
        double expected;
    };
    // Conversion to Int32 drops the fraction toward zero: -2.9 gives -2, where rounding down would
    // give -3.
    const Case cases[] = {
        {Box("Single", 2.9f), BoxedNumberKind::Int32, "Int32", 2},
        {Box("Single", -2.9f), BoxedNumberKind::Int32, "Int32", -2},
        {Box("Double", 7.99), BoxedNumberKind::Int32, "Int32", 7},
        {Box("Int32", std::int32_t{3}), BoxedNumberKind::Single, "Single", 3},
        {Box("Double", 0.25), BoxedNumberKind::Single, "Single", 0.25},
        {Box("Int32", std::int32_t{-4}), BoxedNumberKind::Double, "Double", -4},
        {Box("Single", 1.5f), BoxedNumberKind::Double, "Double", 1.5},
    };
    for (const Case& c : cases)
    {
        MonoObject* converted = ConvertBoxedNumber(c.value, c.kind);
        ASSERT_NE(converted, nullptr) << c.resultClass << " " << c.expected;
        // Checked before unboxing, since the casts below trust the object to hold the type that
        // kind asks for.
        ASSERT_EQ(mono_object_get_class(converted), CoreClass(c.resultClass));
        double value = 0;
        if (c.kind == BoxedNumberKind::Int32)
            value = *static_cast<std::int32_t*>(mono_object_unbox(converted));
        else if (c.kind == BoxedNumberKind::Single)
            value = *static_cast<float*>(mono_object_unbox(converted));
        else
            value = *static_cast<double*>(mono_object_unbox(converted));
        EXPECT_EQ(value, c.expected) << c.resultClass;
    }

    MonoObject* already = Box("Single", 1.0f);
    // A value already of the wanted kind comes back as the same object, not a new box.
    EXPECT_EQ(ConvertBoxedNumber(already, BoxedNumberKind::Single), already);
    EXPECT_EQ(ConvertBoxedNumber(Box("Int16", std::int16_t{1}), BoxedNumberKind::Int32), nullptr);
    EXPECT_EQ(ConvertBoxedNumber(reinterpret_cast<MonoObject*>(mono_string_new_wrapper("1")), BoxedNumberKind::Double),
              nullptr);
    // A value without an int form gives none instead of an undefined conversion.
    EXPECT_EQ(ConvertBoxedNumber(Box("Double", 1e300), BoxedNumberKind::Int32), nullptr);
    // NaN compares false with every bound, so a test that only rejects values below or above the
    // range would let it through.
    EXPECT_EQ(ConvertBoxedNumber(Box("Single", std::numeric_limits<float>::quiet_NaN()), BoxedNumberKind::Int32),
              nullptr);
}

TEST_F(ScriptingValuesTest, DefaultConstructorsOfTheObjectsOwnClassRun)
{
    // System.Text.StringBuilder declares a parameterless constructor that sets its capacity.
    MonoClass* builderClass = mono_class_from_name(mono_get_corlib(), "System.Text", "StringBuilder");
    ASSERT_NE(builderClass, nullptr);
    // mono_object_new only allocates zeroed memory and runs no constructor, which leaves that step
    // to InvokeDefaultConstructor.
    MonoObject* builder = mono_object_new(mono_domain_get(), builderClass);
    // A non-null marker that is never dereferenced: finding null afterwards proves the call writes
    // the slot on success too.
    MonoObject* exception = reinterpret_cast<MonoObject*>(1);
    InvokeDefaultConstructor(builder, &exception);
    EXPECT_EQ(exception, nullptr);
    MonoMethod* capacity = mono_class_get_method_from_name(builderClass, "get_Capacity", 0);
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(capacity, builder, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    EXPECT_GT(*static_cast<std::int32_t*>(mono_object_unbox(result)), 0);

    // Only the class's own constructors count: the base's parameterless one does not run.
    MonoClass* counted = mono_class_from_name(ScriptsImage(), "BindingScripts", "CountedBase");
    MonoClassField* constructed = mono_class_get_field_from_name(counted, "constructed");
    // Static fields belong to a class within a domain, so they are read through its vtable.
    MonoVTable* countedStatics = mono_class_vtable(mono_domain_get(), counted);
    std::int32_t before = -1;
    mono_field_static_get_value(countedStatics, constructed, &before);
    MonoClass* onlyParameter = mono_class_from_name(ScriptsImage(), "BindingScripts", "OnlyParameterConstructor");
    exception = reinterpret_cast<MonoObject*>(1);
    // Lacking a parameterless constructor is not an error; the slot is still reset to null.
    InvokeDefaultConstructor(mono_object_new(mono_domain_get(), onlyParameter), &exception);
    EXPECT_EQ(exception, nullptr);
    std::int32_t after = -1;
    mono_field_static_get_value(countedStatics, constructed, &after);
    // Compares two readings instead of a fixed count, so objects constructed earlier do not
    // matter.
    EXPECT_EQ(after, before);

    MonoClass* throwing = mono_class_from_name(ScriptsImage(), "BindingScripts", "ThrowingConstructor");
    InvokeDefaultConstructor(mono_object_new(mono_domain_get(), throwing), &exception);
    EXPECT_NE(exception, nullptr);

    std::string printed;
    {
        CapturedOutput output;
        // This variant has no exception slot; the failure shows up as printed text instead.
        RunDefaultConstructorLogged(mono_object_new(mono_domain_get(), throwing));
        // Copied while the capture is still alive; printed is declared outside the block so that
        // it outlasts it.
        printed = output.Text();
    }
    EXPECT_NE(printed.find("InvalidOperationException: constructor failed"), std::string::npos) << printed;
}
} // namespace
