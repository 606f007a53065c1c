// The stored bytes and tree shapes of primitives and value types, checked against the
// fixed forms rather than against our own reader.

#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/TestSupport/TypelessBytesTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Emits each word low byte first by shifting, so the expected bytes don't depend on the byte order
// of the machine running the test. Words({2, 1}) gives 02 00 00 00 01 00 00 00.
Bytes Words(std::initializer_list<std::uint32_t> words)
{
    Bytes bytes;
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return bytes;
}

// Copies the bits with memcpy, because reading a float through an integer pointer would break the
// aliasing rules. FloatBits(1) is 0x3F800000.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Takes the value by copy because WriteNative binds a non-const reference, which the temporaries
// in the case table could not be passed to directly.
template <class T>
Bytes Written(T value, std::uint32_t options = 0)
{
    return WriteNative(value, options);
}

// Typeless bytes between two 32-bit fields.
struct Blob
{
    int first = 0x11111111;
    std::vector<std::uint8_t> bytes;
    int last = 0x22222222;
    DECLARE_SERIALIZE(Blob)
};
template <class TransferFunction>
void Blob::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    TransferTypelessBytes(transfer, "m_Bytes", bytes);
    transfer.Transfer(last, "last");
}
} // namespace

TEST(StreamForm, PrimitivesAndValueTypes)
{
    // The expected words come from the element's row and column, not from m_Data itself. Element
    // (row, column) sits at m_Data[column * 4 + row], so the first stored row must hold 0, 4, 8,
    // 12 and a plain copy of the array would fail.
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    Bytes matrixBytes;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const Bytes word = Words({FloatBits(static_cast<float>(column * 4 + row))});
            matrixBytes.insert(matrixBytes.end(), word.begin(), word.end());
        }

    struct Case
    {
        const char* what;
        Bytes written;
        Bytes expected;
    };
    // The padding belongs to the strings and typeless data, not to the end of the stream: a lone
    // bool stays one byte and a short two. "abcde" takes 4 bytes of length, 5 of text and 3 zeros.
    // The typeless case shows the same rule between fields, where the 3 zeros put the last int at
    // offset 16.
    const Case cases[] = {
        {"bool", Written(true), {1}},
        {"SInt16", Written<short>(-2), {0xFE, 0xFF}},
        {"double", Written(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"empty string", Written(std::string()), Words({0})},
        {"string padded to 4", Written(std::string("abcde")), {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
        {"vector of int", Written(std::vector<int>{1, -1}), Words({2, 1, 0xFFFFFFFF})},
        {"Vector3f", Written(Vector3f{1, 2, 3}), Words({FloatBits(1), FloatBits(2), FloatBits(3)})},
        {"ColorRGBA32 keeps r, g, b, a", Written(ColorRGBA32{1, 2, 3, 4}), {1, 2, 3, 4}},
        {"BitField", Written(BitField{0x21}), Words({0x21})},
        {"Rectf", Written(Rectf{1, 2, 3, 4}), Words({FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4)})},
        {"Matrix4x4f row by row", Written(matrix), matrixBytes},
        {"null pointer with file IDs", Written(PPtr<Object>(), kReadWriteFromSerializedFile), Words({0, 0})},
        {"typeless data of 5 bytes",
         Written(Blob{0x11111111, {9, 8, 7, 6, 5}, 0x22222222}),
         {0x11, 0x11, 0x11, 0x11, 5, 0, 0, 0, 9, 8, 7, 6, 5, 0, 0, 0, 0x22, 0x22, 0x22, 0x22}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected) << c.what;
}

// The tree shows ColorRGBA32 as a single UInt32, yet its big-endian twin must keep the bytes r, g,
// b, a in place. Swapping it like an ordinary four-byte integer would give 4, 3, 2, 1.
TEST(StreamForm, BigEndianTwinsAndTypelessDataReadBack)
{
    ColorRGBA32 color{1, 2, 3, 4};
    const Bytes native = WriteNative(color);
    EXPECT_EQ(SwapStoredBytes(TreeOf<ColorRGBA32>(), native), Bytes({1, 2, 3, 4}));

    // Differs from the defaults in every field, so a field that a reader skips shows up. 7 and 9
    // also change when read in the wrong byte order, which the defaults 0x11111111 and 0x22222222
    // would not.
    Blob blob{7, {1, 2, 3, 4, 5}, 9};
    const Bytes written = WriteNative(blob);
    const TypeTree tree = TreeOf<Blob>();
    const Bytes swapped = SwapStoredBytes(tree, written);
    Blob fast;
    // The end position covers the padding too: 4 + 4 + 5 + 3 + 4 = 20 bytes.
    EXPECT_EQ(ReadStreamed<FastBinaryRead>(written, fast), static_cast<std::int64_t>(written.size()));
    Blob fastSwapped;
    ReadStreamed<FastBinaryReadSwapped>(swapped, fastSwapped);
    Blob safe;
    // The same tree serves both byte orders, since it describes layout only; the option tells the
    // reader that the data is swapped.
    ReadSafe(tree, swapped, safe, kSwapEndianess);
    for (const Blob* read : {&fast, &fastSwapped, &safe})
    {
        EXPECT_EQ(read->first, 7);
        EXPECT_EQ(read->bytes, blob.bytes);
        EXPECT_EQ(read->last, 9);
    }
}

TEST(StreamForm, ValueTypeTrees)
{
    struct Case
    {
        TypeTree tree;
        const char* typeName;
        int version;
        std::vector<std::string> children;
        bool valueTypeFlag;
    };
    // The two colour types share the type name "ColorRGBA", so the version is what tells the
    // four-float form (1) from the packed form (2). The value-type flag is not set on every small
    // type: Vector2f, Rectf and AABB go without it.
    const Case cases[] = {
        {TreeOf<Vector2f>(), "Vector2f", 1, {"x", "y"}, false},
        {TreeOf<Vector3f>(), "Vector3f", 1, {"x", "y", "z"}, true},
        {TreeOf<Vector4f>(), "Vector4f", 1, {"x", "y", "z", "w"}, true},
        {TreeOf<Quaternionf>(), "Quaternionf", 1, {"x", "y", "z", "w"}, true},
        {TreeOf<ColorRGBAf>(), "ColorRGBA", 1, {"r", "g", "b", "a"}, true},
        {TreeOf<ColorRGBA32>(), "ColorRGBA", 2, {"rgba"}, true},
        {TreeOf<Rectf>(), "Rectf", 2, {"x", "y", "width", "height"}, false},
        {TreeOf<BitField>(), "BitField", 2, {"m_Bits"}, false},
        {TreeOf<AABB>(), "AABB", 1, {"m_Center", "m_Extent"}, false},
        {TreeOf<Matrix4x4f>(),
         "Matrix4x4f",
         1,
         {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30", "e31", "e32",
          "e33"},
         false},
        {TreeOf<PPtr<Object>>(), "PPtr<Object>", 1, {"m_FileID", "m_PathID"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(c.tree.typeName, c.typeName);
        EXPECT_EQ(c.tree.version, c.version);
        EXPECT_EQ((c.tree.fieldFlags & kValueTypeFieldFlag) != 0, c.valueTypeFlag);
        std::vector<std::string> names;
        for (const TypeTree& child : c.tree.children)
            names.push_back(child.m_Name);
        // Comparing the names as one vector checks their order and number as well as their
        // spelling.
        EXPECT_EQ(names, c.children);
    }
    // The table checks only names, so the stored types and sizes of the packed colour and of the
    // two pointer halves are checked here.
    const TypeTree color = TreeOf<ColorRGBA32>();
    EXPECT_EQ(color.children.front().typeName, "UInt32");
    EXPECT_EQ(color.byteCount, 4);
    const TypeTree pointer = TreeOf<PPtr<Object>>();
    for (const TypeTree& child : pointer.children)
    {
        EXPECT_EQ(child.typeName, "SInt32");
        EXPECT_EQ(child.byteCount, 4);
    }
    EXPECT_EQ(TreeOf<Matrix4x4f>().byteCount, 64);
}

// Works in place, so each call starts from the result of the one before. Pairs turn 1 2 3 4 into 2
// 1 4 3, and reversing that group of four gives 3 4 1 2. The arguments are element size, then
// count; sizes 8 and 1 must leave the bytes alone.
TEST(SwapEndianArray, ReversesElementsOfTwoAndFourBytesOnly)
{
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapEndianArray(bytes.data(), 2, 4);
    EXPECT_EQ(bytes, Bytes({2, 1, 4, 3, 6, 5, 8, 7}));
    SwapEndianArray(bytes.data(), 4, 2);
    EXPECT_EQ(bytes, Bytes({3, 4, 1, 2, 7, 8, 5, 6}));
    SwapEndianArray(bytes.data(), 8, 1);
    SwapEndianArray(bytes.data(), 1, 8);
    EXPECT_EQ(bytes, Bytes({3, 4, 1, 2, 7, 8, 5, 6}));
}
