/*
 * Writes small structs and reads them back, mainly with the reader that follows a stored type tree
 * and, for comparison, with the plain streaming reader. A test usually writes an object, builds
 * its TypeTree, perhaps alters the tree or the bytes, then reads into a struct that begins with
 * telltale values, so that a field left alone can be told from one that was read. The cases cover
 * converted types, renamed or absent fields, versions, damaged counts and both byte orders.
 * Captured log text is compared too, since a problem has to be reported the right number of times.
 */
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One field stored or requested under an explicit type name.
template <class T>
struct Field
{
    T value{};
    // Kept per object rather than per C++ type, so the same T can be stored under one name and
    // requested under another.
    const char* typeName = "";
    DECLARE_SERIALIZE(Field)
};
// The field name is the same for every T, so a lookup by name succeeds and only the type names can
// differ.
template <class T>
template <class TransferFunction>
void Field<T>::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(value, "m_Value", typeName);
}

using SafeBinaryReadTest = testing::Test;

// Stores `stored` under one type name and reads it as another, in both byte orders.
template <class S, class R>
void ExpectConversion(S stored, const char* storedName, const char* requestedName, R initial, R expected)
{
    SCOPED_TRACE(testing::Message() << storedName << " read as " << requestedName);
    Field<S> written{stored, storedName};
    // The tree comes from the written object, so it carries storedName, while the object read
    // below asks for requestedName.
    const TypeTree tree = TreeOf(written);
    const Bytes native = WriteNative(written);
    for (bool bigEndian : {false, true})
    {
        // When no conversion exists the field must keep `initial`, so a caller expecting a
        // conversion passes an `initial` that differs from the expected value.
        Field<R> read{initial, requestedName};
        ReadSafe(tree, bigEndian ? SwapStoredBytes(tree, native) : native, read, bigEndian ? kSwapEndianess : 0u);
        EXPECT_EQ(read.value, expected);
    }
}

// An old layout and the current one of the same class.
struct MoverV1
{
    std::string name = "old name";
    int a = -7;
    // No counterpart in MoverV2: the reader has to step over these bytes to find the fields stored
    // behind them.
    double unused = 5.0;
    float speed = 2.5f;
    std::vector<int> list = {3, 4, 5};
    DECLARE_SERIALIZE(Mover)
};
template <class TransferFunction>
void MoverV1::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_OldName");
    transfer.Transfer(a, "m_A");
    transfer.Transfer(unused, "m_Unused");
    transfer.Transfer(speed, "m_Speed");
    transfer.Transfer(list, "m_List");
}

// Reading MoverV1 data into this struct meets each kind of change at once: m_Speed has moved to
// the front, m_OldName is now m_Name, m_A went from int to SInt16, and m_Added was never stored.
// Both layouts declare the name Mover, under which the rename is registered.
struct MoverV2
{
    float speed = -1;
    std::string name = "default";
    short a = -1;
    std::vector<int> list;
    // Not in the old data, so these nines must survive the read.
    Vector3f added = {9, 9, 9};
    DECLARE_SERIALIZE(Mover)
};
template <class TransferFunction>
void MoverV2::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(2);
    transfer.Transfer(speed, "m_Speed");
    transfer.Transfer(name, "m_Name");
    transfer.TransferWithTypeString(a, "m_A", "SInt16");
    transfer.Transfer(list, "m_List");
    transfer.Transfer(added, "m_Added");
}

// Both names stored: a field is taken under its own name before any old one.
struct BothNames
{
    // Different values for the two fields show which of them a reader picked.
    int oldValue = 1;
    int newValue = 2;
    DECLARE_SERIALIZE(Mover)
};
template <class TransferFunction>
void BothNames::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(oldValue, "m_OldName");
    transfer.Transfer(newValue, "m_Name");
}

// Asks for m_Name alone, so the result tells whether the stored m_Name (2) or the renamed
// m_OldName (1) was used.
struct OnlyNewName
{
    int value = 0;
    DECLARE_SERIALIZE(Mover)
};
template <class TransferFunction>
void OnlyNewName::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "m_Name");
}

struct Camera
{
    bool orthographic = false;
    float depth = 0;
    DECLARE_SERIALIZE(Camera)
};
template <class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(orthographic, "orthographic");
    // The bool takes a single byte; aligning after it puts m_Depth back on an aligned offset.
    transfer.Align();
    transfer.Transfer(depth, "m_Depth");
}

// Stores the Camera fields in the other order and the flag under a name with spaces. Both values
// differ from Camera's defaults, so neither can match by accident.
struct OldCamera
{
    bool orthographic = true;
    float depth = 4;
    DECLARE_SERIALIZE(Camera)
};
template <class TransferFunction>
void OldCamera::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(depth, "m_Depth");
    transfer.Transfer(orthographic, "is ortho graphic");
    transfer.Align();
}

struct Empty
{
    DECLARE_SERIALIZE(Empty)
};
// With no field transferred, an Empty takes no bytes, and a vector of them is stored as its count
// alone.
template <class TransferFunction>
void Empty::Transfer(TransferFunction&)
{
}

template <class T>
struct Framed
{
    // These four bytes come first, so the count of an array or string in `value` lies at offset 4,
    // which is where the tests patch it.
    int before = 0x01020304;
    T value{};
    // Four different bytes make a read from a wrong offset give another number, so this field
    // shows whether the reader left `value` at the right place.
    int after = 0x05060708;
    DECLARE_SERIALIZE(Framed)
};
template <class T>
template <class TransferFunction>
void Framed<T>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(before, "m_Before");
    transfer.Transfer(value, "m_Value");
    transfer.Transfer(after, "m_After");
}

// Records what typeless data the reader reports.
struct TypelessProbe
{
    // Starts at a value that neither an absent nor an empty block would give, so the test can see
    // that both outputs were written.
    std::int32_t count = 99;
    std::int64_t position = 99;
    DECLARE_SERIALIZE(TypelessProbe)
};
template <class TransferFunction>
void TypelessProbe::Transfer(TransferFunction& transfer)
{
    transfer.TransferTypelessData("m_Data", count, position);
}

// Records whether the stored version is the one the routine expects.
struct Versioned
{
    // The version belongs to the object, so one type can act as the old writer and as the newer
    // reader.
    int version = 1;
    int value = 0;
    bool storedVersionMatches = false;
    bool storedVersionIsOne = false;
    DECLARE_SERIALIZE(Versioned)
};
template <class TransferFunction>
void Versioned::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(version);
    transfer.Transfer(value, "m_Value");
    // Asked after SetClassVersion, since the answer compares the stored version with the one
    // declared there. StoredVersionIs compares with its own argument instead.
    storedVersionMatches = transfer.StoredVersionMatches();
    storedVersionIsOne = transfer.StoredVersionIs(1);
}

// Field names printed into one reused buffer, as numbered fields are.
struct Layers
{
    int values[3] = {-1, -1, -1};
    // Index of the first layer transferred; a writer that starts at 1 leaves "Layer 0" out of the
    // stored data.
    int first = 0;
    DECLARE_SERIALIZE(Layers)
};
template <class TransferFunction>
void Layers::Transfer(TransferFunction& transfer)
{
    // Every pass hands over the same address with new text, so a reader that recognised names by
    // pointer would mix the layers up.
    char name[32];
    for (int i = first; i < 3; ++i)
    {
        std::snprintf(name, sizeof(name), "Layer %d", i);
        transfer.Transfer(values[i], name);
    }
}

// Overwrites bytes in place in native order without changing the size. The caller has to keep
// offset + sizeof(T) within the buffer; memcpy lets the offset be unaligned.
template <class T>
void PatchWord(Bytes& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}
} // namespace

TEST_F(SafeBinaryReadTest, ConvertsBetweenTheIntegerAndFloatTypes)
{
    ExpectConversion<int, int>(-5, "int", "SInt32", 0, -5);
    // The stored type decides the extension: -2 as SInt16 is sign-extended to 0xFFFFFFFE, whereas
    // the UInt16 0xFFFF below becomes 65535.
    ExpectConversion<short, unsigned>(-2, "SInt16", "UInt32", 0, 0xFFFFFFFEu);
    ExpectConversion<unsigned char, int>(200, "UInt8", "SInt32", 0, 200);
    // The whole value is tested against zero. 256 has a low byte of 0, so looking at one byte
    // would give false.
    ExpectConversion<int, bool>(256, "SInt32", "bool", false, true);
    // Narrowing keeps the low byte: 256 is 0x100, which leaves 0. The initial 7 proves that this 0
    // was written.
    ExpectConversion<int, unsigned char>(256, "SInt32", "UInt8", 7, 0);
    ExpectConversion<signed char, unsigned short>(-1, "SInt8", "UInt16", 0, 0xFFFF);
    ExpectConversion<unsigned short, int>(0xFFFF, "UInt16", "SInt32", 0, 65535);
    ExpectConversion<char, short>(-3, "char", "SInt16", 0, -3);
    ExpectConversion<bool, int>(true, "bool", "int", 0, 1);
    ExpectConversion<unsigned, short>(0x12345678u, "UInt32", "SInt16", 0, 0x5678);
    ExpectConversion<unsigned char, bool>(0, "UInt8", "bool", true, false);
    ExpectConversion<float, double>(1.5f, "float", "double", 0.0, 1.5);
    ExpectConversion<double, float>(2.5, "double", "float", 0.0f, 2.5f);
    // No converter: the field keeps its value.
    ExpectConversion<float, int>(1.5f, "float", "int", 77, 77);
    // A record is not converted to a number, even though its first component is a float.
    ExpectConversion<Vector3f, float>({1, 2, 3}, "Vector3f", "float", 8.0f, 8.0f);
}

TEST_F(SafeBinaryReadTest, ReadsEquivalentTypes)
{
    Field<Vector3f> stored{{1, 2, 3}, "Vector3f"};
    const TypeTree tree = TreeOf(stored);
    const Bytes bytes = WriteNative(stored);
    // Components are matched one by one: Vector2f takes x and y and leaves z unread, while
    // Vector4f below finds no w and keeps its 7.
    Field<Vector2f> asVector2{{7, 7}, "Vector2f"};
    ReadSafe(tree, bytes, asVector2);
    EXPECT_EQ(asVector2.value, Vector2f({1, 2}));
    Field<Vector4f> asVector4{{7, 7, 7, 7}, "Vector4f"};
    ReadSafe(tree, bytes, asVector4);
    EXPECT_EQ(asVector4.value, Vector4f({1, 2, 3, 7}));

    // Any stored pointer may be read as a pointer to a script class.
    PPtr<Object> pointer;
    pointer.SetInstanceID(42);
    // The pointer's C++ type is the same throughout; only the type name changes, and the $ marks
    // the script class that accepts any stored pointer.
    Field<PPtr<Object>> storedPointer{pointer, "PPtr<MonoBehaviour>"};
    Field<PPtr<Object>> scriptPointer{PPtr<Object>(), "PPtr<$Spinner>"};
    ReadSafe(TreeOf(storedPointer), WriteNative(storedPointer), scriptPointer);
    EXPECT_EQ(scriptPointer.value.GetInstanceID(), 42);
    Field<PPtr<Object>> otherPointer{PPtr<Object>(), "PPtr<Camera>"};
    ReadSafe(TreeOf(storedPointer), WriteNative(storedPointer), otherPointer);
    // Two ordinary classes with different names do not match, so the pointer keeps the null ID it
    // began with.
    EXPECT_EQ(otherPointer.value.GetInstanceID(), 0);
}

TEST_F(SafeBinaryReadTest, ReadsAnOlderLayoutByName)
{
    // Must be registered before the read, or m_Name would not be found and would stay "default".
    RegisterFieldRename("Mover", "m_OldName", "m_Name");
    MoverV1 old;
    const TypeTree tree = TreeOf(old);
    const Bytes native = WriteNative(old);
    for (bool bigEndian : {false, true})
    {
        MoverV2 read;
        const Bytes bytes = bigEndian ? SwapStoredBytes(tree, native) : native;
        std::int64_t end = 0;
        const std::string text =
            CaptureOutput([&] { end = ReadSafe(tree, bytes, read, bigEndian ? kSwapEndianess : 0u); });
        // Absent, unused, moved and renamed fields are normal in old data and must cause no
        // report.
        EXPECT_EQ(text, "");
        // Fields are read out of their stored order, yet the position returned must not lie beyond
        // the data.
        EXPECT_LE(end, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(read.speed, 2.5f);
        EXPECT_EQ(read.name, "old name");
        EXPECT_EQ(read.a, -7);
        EXPECT_EQ(read.list, std::vector<int>({3, 4, 5}));
        EXPECT_EQ(read.added, Vector3f({9, 9, 9}));
    }

    // The old name is taken only when the field is not stored under its own name.
    BothNames both;
    OnlyNewName fromBoth;
    ReadSafe(TreeOf(both), WriteNative(both), fromBoth);
    EXPECT_EQ(fromBoth.value, 2);

    // The old field name holds spaces, so names have to be compared as whole strings.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    OldCamera oldCamera;
    Camera camera;
    ReadSafe(TreeOf(oldCamera), WriteNative(oldCamera), camera);
    EXPECT_TRUE(camera.orthographic);
    EXPECT_EQ(camera.depth, 4.0f);
}

TEST_F(SafeBinaryReadTest, RootNameMismatchIsReportedAndReadAnyway)
{
    Field<int> stored{5, "int"};
    Field<int> read{0, "int"};
    // The last argument gives a root name that differs from the one in the tree.
    const std::string text = CaptureOutput([&] { ReadSafe(TreeOf(stored), WriteNative(stored), read, 0, "Other"); });
    EXPECT_EQ(read.value, 5);
    EXPECT_NE(text.find("name != m_OldBaseType->m_Name"), std::string::npos);
    EXPECT_NE(text.find("..\\..\\Runtime\\Serialize\\TransferFunctions\\SafeBinaryRead"), std::string::npos);
}

TEST_F(SafeBinaryReadTest, BitFieldOfVersionOneSpreadsBitFive)
{
    struct Case
    {
        int storedVersion;
        std::uint32_t stored;
        std::uint32_t expected;
    };
    // Bit 5 is 0x20. 0x21 holds it, so version 1 data gets its upper 16 bits set: 0x21 |
    // 0xFFFF0000 = 0xFFFF0021. 0x01 lacks it and version 2 is already in the new form, so both
    // pass unchanged.
    const Case cases[] = {{1, 0x21, 0xFFFF0021}, {1, 0x01, 0x01}, {2, 0x21, 0x21}};
    for (const Case& c : cases)
    {
        BitField written{c.stored};
        TypeTree tree = TreeOf(written);
        // Only the tree's version is altered; the bytes written below are the same for either
        // version.
        tree.version = c.storedVersion;
        BitField read;
        ReadSafe(tree, WriteNative(written), read);
        EXPECT_EQ(read.m_Bits, c.expected) << c.storedVersion << " " << c.stored;
    }
}

TEST_F(SafeBinaryReadTest, NamesInAReusedBufferAreFoundByTheirText)
{
    Layers stored;
    // Stores just "Layer 1" and "Layer 2", while the reader begins with "Layer 0". That lookup
    // fails first, and the next one arrives with the same address and different text.
    stored.first = 1;
    stored.values[1] = 11;
    stored.values[2] = 22;
    Layers read;
    ReadSafe(TreeOf(stored), WriteNative(stored), read);
    EXPECT_EQ(read.values[0], -1);
    EXPECT_EQ(read.values[1], 11);
    EXPECT_EQ(read.values[2], 22);
}

TEST_F(SafeBinaryReadTest, RoutinesSeeTheStoredVersion)
{
    Versioned old{1, 5};
    const TypeTree tree = TreeOf(old);
    Versioned current{2, 0};
    ReadSafe(tree, WriteNative(old), current);
    EXPECT_EQ(current.value, 5);
    EXPECT_FALSE(current.storedVersionMatches);
    EXPECT_TRUE(current.storedVersionIsOne);
    // Declares version 1 and reads the same stored data, so the stored version now matches.
    Versioned same{1, 0};
    ReadSafe(tree, WriteNative(old), same);
    EXPECT_TRUE(same.storedVersionMatches);
}

TEST_F(SafeBinaryReadTest, MissingTypelessDataHasNoBytesAndNoPosition)
{
    Field<int> stored{5, "int"};
    TypelessProbe probe;
    ReadSafe(TreeOf(stored), WriteNative(stored), probe);
    EXPECT_EQ(probe.count, 0);
    // An absent block yields this fixed position rather than leaving the 99 in place.
    EXPECT_EQ(probe.position, -6666);
}

TEST_F(SafeBinaryReadTest, StoredArrayWithoutDataNodeKeepsTheReaderBalanced)
{
    Framed<std::vector<int>> written;
    written.value = {10, 20, 30};
    TypeTree tree = TreeOf(written);
    TypeTree* array = FindTypeTreeNode(tree, "m_Value.Array");
    ASSERT_NE(array, nullptr);
    // Drops the last child, the "data" node, leaving only the count to describe the array. The
    // bytes are written from the object and still hold all three elements.
    array->children.pop_back();
    Framed<std::vector<int>> read;
    ReadSafe(tree, WriteNative(written), read);
    EXPECT_EQ(read.before, 0x01020304);
    // The count of 3 is still read, so the vector has three elements, but nothing describes their
    // contents and they stay 0.
    EXPECT_EQ(read.value, std::vector<int>(3, 0));
    // The tree says the array ends after its count, so m_After is read from there.
    EXPECT_EQ(read.after, 10);
}

// Counts larger than the data can hold take the corrupted path, in every reader, before
// anything is allocated; elements of no width cannot make a reader loop for long.
TEST_F(SafeBinaryReadTest, OversizedCountsTakeTheCorruptedPath)
{
    struct Case
    {
        const char* what;
        std::int32_t count;
        const char* report;
    };
    // The object takes 4 + 4 + 12 + 4 = 24 bytes, which leaves 16 after the count, room for four
    // floats; five is therefore the smallest count that cannot fit. 0x40000000 * 4 is 2^32, which
    // a 32-bit product would wrap to 0, so the size has to be worked out in a wider type.
    const Case cases[] = {
        {"huge", 0x40000000, "[Position out of bounds!]"},
        {"negative", -5, "[Size smaller than 0]"},
        {"just one too many", 5, "[Position out of bounds!]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Framed<std::vector<float>> written;
        written.value = {1, 2, 3};
        const TypeTree tree = TreeOf(written);
        Bytes bytes = WriteNative(written);
        PatchWord(bytes, 4, c.count);
        Framed<std::vector<float>> fast, safe;
        // The streaming reader has no tree and trusts the order of fields alone, so it has to
        // reject the count by itself.
        const std::string fastText = CaptureOutput([&] { ReadStreamed<FastBinaryRead>(bytes, fast); });
        const std::string safeText = CaptureOutput([&] { ReadSafe(tree, bytes, safe); });
        EXPECT_TRUE(fast.value.empty());
        // The streaming reader gives zero for what follows the damaged array, in place of the
        // stored 0x05060708.
        EXPECT_EQ(fast.after, 0);
        EXPECT_EQ(CountOccurrences(fastText, c.report), 1);
        EXPECT_EQ(CountOccurrences(fastText, "is corrupted!"), 1);
        EXPECT_TRUE(safe.value.empty());
        EXPECT_EQ(CountOccurrences(safeText, c.report), 1);
        EXPECT_EQ(CountOccurrences(safeText, "is corrupted!"), 1);
    }
}

TEST_F(SafeBinaryReadTest, ElementsWithoutBytesCannotMakeReadersLoop)
{
    Framed<std::vector<Empty>> empties;
    empties.value.resize(3);
    const TypeTree tree = TreeOf(empties);
    Bytes bytes = WriteNative(empties);
    // The bytes left cannot limit this count, because any number of elements without bytes would
    // fit in them.
    PatchWord(bytes, 4, std::numeric_limits<std::int32_t>::max());
    Framed<std::vector<Empty>> fast, safe;
    const std::string fastText = CaptureOutput([&] { ReadStreamed<FastBinaryRead>(bytes, fast); });
    const std::string safeText = CaptureOutput([&] { ReadSafe(tree, bytes, safe); });
    EXPECT_TRUE(fast.value.empty());
    EXPECT_EQ(CountOccurrences(fastText, "is corrupted!"), 1);
    EXPECT_TRUE(safe.value.empty());
    EXPECT_EQ(CountOccurrences(safeText, "is corrupted!"), 1);

    // Skipped rather than read: nothing is allocated and the data is not corrupted; only
    // the field's other type is reported.
    Framed<int> skipping;
    const std::string skipText = CaptureOutput([&] { ReadSafe(tree, bytes, skipping); });
    EXPECT_EQ(skipping.after, 0x05060708);
    EXPECT_EQ(CountOccurrences(skipText, "is corrupted!"), 0);
    EXPECT_EQ(CountOccurrences(skipText, "the stored field m_Value of type vector cannot be read as int"), 1);
}

// Such arrays are valid with more elements than the object has bytes: their counts meet a
// fixed maximum, not the bytes that remain.
TEST_F(SafeBinaryReadTest, ElementsWithoutBytesAreBoundedByAFixedMaximum)
{
    // Held in 64 bits so that kMaximum + 1 is computed without overflow; the counts used still
    // have to fit the 32-bit word patched below.
    constexpr std::int64_t kMaximum = BlockCacheCursor::kMaxZeroSizeElements;
    struct Case
    {
        const char* what;
        std::int64_t count;
        bool accepted;
    };
    const Case cases[] = {
        {"more elements than the object has bytes", 1000, true},
        {"the documented maximum", kMaximum, true},
        {"one above the maximum", kMaximum + 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Framed<std::vector<Empty>> empties;
        const TypeTree tree = TreeOf(empties);
        Bytes bytes = WriteNative(empties);
        // The vector was written empty, and growing its count needs no more bytes, so m_After
        // stays right behind the count at offset 8.
        PatchWord(bytes, 4, static_cast<std::int32_t>(c.count));
        Framed<std::vector<Empty>> fast, safe;
        const std::string fastText = CaptureOutput([&] { ReadStreamed<FastBinaryRead>(bytes, fast); });
        const std::string safeText = CaptureOutput([&] { ReadSafe(tree, bytes, safe); });
        const std::size_t expected = c.accepted ? static_cast<std::size_t>(c.count) : 0;
        EXPECT_EQ(fast.value.size(), expected);
        EXPECT_EQ(safe.value.size(), expected);
        // After a refused count the streaming reader gives zero for the later field; an accepted
        // one leaves it at the right offset.
        EXPECT_EQ(fast.after, c.accepted ? 0x05060708 : 0);
        if (c.accepted)
        {
            EXPECT_EQ(safe.after, 0x05060708);
        }
        EXPECT_EQ(CountOccurrences(fastText, "[Position out of bounds!]"), c.accepted ? 0 : 1);
        EXPECT_EQ(CountOccurrences(safeText, "[Position out of bounds!]"), c.accepted ? 0 : 1);
    }
}

// A newer form of Empty: its fields are missing from Empty's stored data, and version 1
// data derives one of them from another, as old glyph data takes its advance from its quad.
struct GrownEmpty
{
    // The first three members start with values the test can recognise: an element that found
    // nothing stored ends as index -1, quad 3 and width 3.
    int index = -1;
    float quad = 3.0f;
    float width = 0.0f;
    DECLARE_SERIALIZE(Empty)
};
template <class TransferFunction>
void GrownEmpty::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(quad, "quad");
    transfer.Transfer(width, "width");
    // Has to follow the transfers, since it copies quad as it stands after the read. With quad
    // absent from the data, that is the value the element had before.
    if (transfer.StoredVersionIs(1))
        width = quad;
}

// A million elements without bytes read as fast as a few, with what reading each one gives:
// the elements that were there before keep their own values and derive from them, the new
// ones all derive from the defaults.
TEST_F(SafeBinaryReadTest, ManyElementsWithoutBytesReadAsEachOneWould)
{
    Framed<std::vector<Empty>> empties;
    const TypeTree tree = TreeOf(empties);
    Bytes bytes = WriteNative(empties);
    const std::int32_t count = static_cast<std::int32_t>(BlockCacheCursor::kMaxZeroSizeElements);
    PatchWord(bytes, 4, count);
    Framed<std::vector<GrownEmpty>> read;
    // Three elements exist before the read; growing the vector must keep them as they are, so
    // their quads of 20, 21 and 22 become their widths.
    read.value.resize(3);
    for (int i = 0; i < 3; ++i)
    {
        read.value[i].index = 10 + i;
        read.value[i].quad = 20.0f + i;
    }
    const std::string text = CaptureOutput([&] { ReadSafe(tree, bytes, read); });
    // None of the three fields is stored for any element, and still nothing may be reported.
    EXPECT_EQ(text, "");
    ASSERT_EQ(read.value.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(read.after, 0x05060708);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.value[i].index, 10 + i);
        EXPECT_EQ(read.value[i].width, 20.0f + i);
    }
    // Counting matches and checking once avoids a separate expectation, and possibly a failure
    // message, for each of about a million elements.
    std::size_t derivedFromDefaults = 0;
    for (std::size_t i = 3; i < read.value.size(); ++i)
        derivedFromDefaults += read.value[i].index == -1 && read.value[i].quad == 3.0f && read.value[i].width == 3.0f;
    EXPECT_EQ(derivedFromDefaults, read.value.size() - 3);
}

// A tree that gives its elements no bytes while they still store fields: every element reads
// the fields at the array's start, the elements there before the read too.
TEST_F(SafeBinaryReadTest, ElementsWithoutBytesThatStoreFieldsAllReadTheArraysStart)
{
    Framed<std::vector<GrownEmpty>> written;
    // Width differs from quad on purpose: this tree is of version 2, so 9 must be kept and not
    // replaced by 5.
    written.value = {GrownEmpty{7, 5.0f, 9.0f}};
    TypeTree tree = TreeOf(written);
    TypeTree* element = FindTypeTreeNode(tree, "m_Value.Array.data");
    ASSERT_NE(element, nullptr);
    // The node keeps its child fields but claims no width, so the step from one element to the
    // next is 0.
    element->byteCount = 0;
    Bytes bytes = WriteNative(written);
    // At their real 12 bytes each, 5000 elements would need 60000 bytes of a 24-byte object; the
    // count passes only because the declared width is 0.
    PatchWord(bytes, 4, 5000);
    Framed<std::vector<GrownEmpty>> read;
    read.value.resize(2);
    const std::string text = CaptureOutput([&] { ReadSafe(tree, bytes, read); });
    EXPECT_EQ(CountOccurrences(text, "is corrupted!"), 0) << text;
    ASSERT_EQ(read.value.size(), 5000u);
    std::size_t same = 0;
    for (const GrownEmpty& value : read.value)
        same += value.index == 7 && value.quad == 5.0f && value.width == 9.0f;
    // All of them read the one stored record at offset 8, including the two that existed before.
    EXPECT_EQ(same, read.value.size());
}

TEST_F(SafeBinaryReadTest, StringLongerThanTheDataIsEmpty)
{
    Framed<std::string> written;
    written.value = "abc";
    const TypeTree tree = TreeOf(written);
    Bytes bytes = WriteNative(written);
    // The string's length also lies at offset 4. Only a few bytes follow it, so both readers must
    // refuse 1000 and report it once.
    PatchWord(bytes, 4, 1000);
    Framed<std::string> fast, safe;
    const std::string fastText = CaptureOutput([&] { ReadStreamed<FastBinaryRead>(bytes, fast); });
    const std::string safeText = CaptureOutput([&] { ReadSafe(tree, bytes, safe); });
    EXPECT_TRUE(fast.value.empty());
    EXPECT_TRUE(safe.value.empty());
    EXPECT_EQ(CountOccurrences(fastText, "is corrupted!"), 1);
    EXPECT_EQ(CountOccurrences(safeText, "is corrupted!"), 1);
}

TEST_F(SafeBinaryReadTest, ReadsBeyondTheObjectAreReportedOnceThenZero)
{
    Framed<std::vector<int>> written;
    written.value = {1, 2, 3, 4};
    const TypeTree tree = TreeOf(written);
    Bytes bytes = WriteNative(written);
    // The object takes 4 + 4 + 16 + 4 = 28 bytes, and 22 remain. The four elements need the bytes
    // up to offset 24 and m_After those up to 28, so both run past the end, yet a single report is
    // expected.
    bytes.resize(bytes.size() - 6);
    Framed<std::vector<int>> read;
    const std::string text = CaptureOutput([&] { ReadSafe(tree, bytes, read); });
    EXPECT_EQ(read.before, 0x01020304);
    EXPECT_EQ(read.after, 0);
    EXPECT_EQ(CountOccurrences(text, "is corrupted!"), 1);
}

// The in-place copy of plain arrays, the in-place element path and the field-by-field
// path give the same values.
TEST_F(SafeBinaryReadTest, BulkAndPerElementReadsAgree)
{
    Framed<std::vector<float>> written;
    // Multiples of one half from -7 to 492.5 are exact in a float, so the results can be compared
    // for equality.
    for (int i = 0; i < 1000; ++i)
        written.value.push_back(static_cast<float>(i) * 0.5f - 7.0f);
    const TypeTree tree = TreeOf(written);
    const Bytes bytes = WriteNative(written);

    Framed<std::vector<float>> bulkFast;
    ReadStreamed<FastBinaryRead>(bytes, bulkFast);
    // A list has no contiguous storage, so its elements cannot be filled by one copy. Its stored
    // form is the same as the vector's.
    Framed<std::list<float>> elementFast;
    ReadStreamed<FastBinaryRead>(bytes, elementFast);
    Framed<std::vector<float>> bulkSafe;
    ReadSafe(tree, bytes, bulkSafe);
    // Another stored element version rules out the one-piece copy, not the in-place reads.
    TypeTree versionedTree = tree;
    FindTypeTreeNode(versionedTree, "m_Value.Array.data")->version = 2;
    Framed<std::vector<float>> elementSafe;
    ReadSafe(versionedTree, bytes, elementSafe);
    // A stored alignment mark on the elements forces the field-by-field walk.
    TypeTree alignedTree = tree;
    // Floats are four bytes wide, so the mark adds no padding and the same bytes remain valid.
    FindTypeTreeNode(alignedTree, "m_Value.Array.data")->fieldFlags |= kAlignBytesFieldFlag;
    Framed<std::vector<float>> walkedSafe;
    ReadSafe(alignedTree, bytes, walkedSafe);

    const std::vector<float> expected = written.value;
    EXPECT_EQ(bulkFast.value, expected);
    EXPECT_EQ(std::vector<float>(elementFast.value.begin(), elementFast.value.end()), expected);
    EXPECT_EQ(bulkSafe.value, expected);
    EXPECT_EQ(elementSafe.value, expected);
    EXPECT_EQ(walkedSafe.value, expected);
    // The list version has another type and cannot join this array of pointers.
    for (const auto* read : {&bulkFast, &bulkSafe, &elementSafe, &walkedSafe})
        EXPECT_EQ(read->after, 0x05060708);
}

namespace
{
// Integers at each depth the converting reader meets them: a field of the object, the
// elements of an array, the fields of a record inside an array, the elements of an array
// inside a record; a field behind them all shows the stored widths were walked right.
template <class T>
struct IntegerPair
{
    // Two fields of the same width, so a record inside an array has a second integer whose offset
    // depends on the first.
    T first{};
    T second{};
    static const char* GetTypeString() { return "IntegerPair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

template <class T>
struct IntegerHolder
{
    std::vector<T> values;
    static const char* GetTypeString() { return "IntegerHolder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "m_Values");
    }
};

template <class T>
struct IntegersAtDepth
{
    T top{};
    // For bool this is the packed std::vector<bool>, whose elements have no address of their own,
    // so the array reads have to cope with that as well.
    std::vector<T> elements;
    std::vector<IntegerPair<T>> records;
    IntegerHolder<T> holder;
    // Comes last and is a float, so it is never converted: a wrong value here means that an
    // earlier stored width was counted wrongly.
    float after = 0.25f;
    DECLARE_SERIALIZE(IntegersAtDepth)
};
template <class T>
template <class TransferFunction>
void IntegersAtDepth<T>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(top, "m_Top");
    transfer.Transfer(elements, "m_Elements");
    transfer.Transfer(records, "m_Records");
    transfer.Transfer(holder, "m_Holder");
    transfer.Transfer(after, "m_After");
}

// Signed values wrap or extend by the stored type's own signedness, as C++ casts do.
const std::int64_t kTopValue = 100;
const std::int64_t kElementValues[] = {1, 0, -3};
// 127 here and -128 below are the limits of a signed byte, and the negative values separate sign
// extension from zero extension.
const std::int64_t kRecordValues[][2] = {{5, -6}, {7, 127}};
const std::int64_t kHolderValues[] = {9, -128, 11};

// The sample values held as T; with another type given, as that type first (what a
// conversion from it must give).
template <class T, class Through = T>
IntegersAtDepth<T> MakeIntegersAtDepth()
{
    // Two casts repeat what a converting read does. For -3 stored as unsigned short and read as
    // int, the first gives 65533 and the second keeps it; through signed char the result is -3;
    // through bool it is 1.
    auto as = [](std::int64_t value) { return static_cast<T>(static_cast<Through>(value)); };
    IntegersAtDepth<T> sample;
    sample.top = as(kTopValue);
    for (std::int64_t value : kElementValues)
        sample.elements.push_back(as(value));
    for (const auto& pair : kRecordValues)
        sample.records.push_back({as(pair[0]), as(pair[1])});
    for (std::int64_t value : kHolderValues)
        sample.holder.values.push_back(as(value));
    sample.after = 1.5f;
    return sample;
}

struct IntegerPosition
{
    const char* what;
    // More than one path when several nodes must be renamed together, as both fields of the record
    // are.
    std::vector<const char*> paths;
};
const IntegerPosition kIntegerPositions[] = {
    {"a field of the object", {"m_Top"}},
    {"array elements", {"m_Elements.Array.data"}},
    {"a record inside an array", {"m_Records.Array.data.first", "m_Records.Array.data.second"}},
    {"an array inside a record", {"m_Holder.m_Values.Array.data"}},
};

// The stored object, with the type name of one position's integers replaced.
template <class S>
void ExpectReadAtEveryDepth(const char* storedName)
{
    IntegersAtDepth<S> stored = MakeIntegersAtDepth<S>();
    // Renaming a type changes no bytes, so one native copy serves every position.
    const Bytes native = WriteNative(stored);
    for (const IntegerPosition& position : kIntegerPositions)
    {
        // A fresh tree for each position, so that only the integers at one depth carry storedName
        // and the rest keep the names TreeOf gave them.
        TypeTree tree = TreeOf(stored);
        for (const char* path : position.paths)
        {
            TypeTree* node = FindTypeTreeNode(tree, path);
            ASSERT_NE(node, nullptr) << path;
            node->typeName = storedName;
        }
        const Bytes swapped = SwapStoredBytes(tree, native);
        // The argument only lets R be deduced; its value is not used.
        auto readAs = [&]<class R>(R) {
            // Built through S, so the expected values show the loss or extension that the stored
            // type brings, not the plain sample values.
            const IntegersAtDepth<R> expected = MakeIntegersAtDepth<R, S>();
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << storedName << " in " << position.what << " read as "
                             << SerializeTraits<R>::GetTypeString(nullptr) << (bigEndian ? ", big-endian" : ""));
                IntegersAtDepth<R> read;
                // Cleared so that the 1.5 expected below must come from the data.
                read.after = 0;
                ReadSafe(tree, bigEndian ? swapped : native, read, bigEndian ? kSwapEndianess : 0u);
                EXPECT_EQ(read.top, expected.top);
                EXPECT_EQ(read.elements, expected.elements);
                // Has to stop here on a wrong size, because the loop indexes both vectors.
                ASSERT_EQ(read.records.size(), expected.records.size());
                for (std::size_t i = 0; i < expected.records.size(); ++i)
                {
                    EXPECT_EQ(read.records[i].first, expected.records[i].first);
                    EXPECT_EQ(read.records[i].second, expected.records[i].second);
                }
                EXPECT_EQ(read.holder.values, expected.holder.values);
                EXPECT_EQ(read.after, expected.after);
            }
        };
        readAs(false);
        readAs(char());
        readAs(static_cast<signed char>(0));
        readAs(static_cast<unsigned char>(0));
        readAs(short());
        readAs(static_cast<unsigned short>(0));
        readAs(0);
        readAs(0u);
    }
}
} // namespace

// Every stored integer type name converts to every requested integer type wherever the
// field sits: the difference may lie deep inside an array's element.
TEST_F(SafeBinaryReadTest, IntegerTypeNamesConvertAtEveryDepth)
{
    // S must have the width and signedness that the name stands for, since the bytes are written
    // as S and only the tree is renamed. Ten names, four positions, eight requested types and two
    // byte orders make 640 reads.
    ExpectReadAtEveryDepth<int>("SInt32");
    ExpectReadAtEveryDepth<unsigned>("UInt32");
    ExpectReadAtEveryDepth<int>("int");
    ExpectReadAtEveryDepth<unsigned>("unsigned int");
    ExpectReadAtEveryDepth<unsigned short>("UInt16");
    ExpectReadAtEveryDepth<short>("SInt16");
    ExpectReadAtEveryDepth<unsigned char>("UInt8");
    ExpectReadAtEveryDepth<signed char>("SInt8");
    ExpectReadAtEveryDepth<char>("char");
    ExpectReadAtEveryDepth<bool>("bool");
}

// Inside array elements too, an unreadable field is reported once for all elements, and
// each element keeps its value.
TEST_F(SafeBinaryReadTest, UnreadableFieldsInArrayElementsAreReportedOnce)
{
    Framed<std::vector<IntegerPair<float>>> stored;
    stored.value = {{1.5f, 2.5f}, {3.5f, 4.5f}, {5.5f, 6.5f}};
    Framed<std::vector<IntegerPair<int>>> read;
    // The vector already has the stored size, so no element is new and each -1 must survive.
    read.value.assign(3, {-1, -1});
    const std::string text = CaptureOutput([&] { ReadSafe(TreeOf(stored), WriteNative(stored), read); });
    // The report names the root type, Framed, although the field belongs to the record inside the
    // array.
    EXPECT_EQ(CountOccurrences(text, "Framed: the stored field first of type float cannot be read as int; it keeps "
                                     "its default"),
              1)
        << text;
    EXPECT_EQ(CountOccurrences(text, "Framed: the stored field second of type float cannot be read as int"), 1);
    // Three elements with two unreadable fields each are six failed reads, which must give two
    // reports, one per field.
    EXPECT_EQ(CountOccurrences(text, "cannot be read as"), 2);
    ASSERT_EQ(read.value.size(), 3u);
    for (const IntegerPair<int>& pair : read.value)
    {
        EXPECT_EQ(pair.first, -1);
        EXPECT_EQ(pair.second, -1);
    }
    // The unreadable floats still have to be stepped over by their stored width for this field to
    // be found.
    EXPECT_EQ(read.after, 0x05060708);
}
