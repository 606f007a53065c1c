// Every primitive, container and value type through every back-end: the tree builder,
// the native writer, both fast readers, the converting reader in both byte orders and
// the pointer remapper.

#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tests/Runtime/Serialize/OutputCapture.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Puts a string, a pointer and a nested vector inside a vector element, so the back-ends must
// handle variable-size elements. The defaulted comparison is what lets ExpectSameHolder compare
// whole vectors of these.
struct Inner
{
    std::string name;
    PPtr<Object> target;
    std::vector<Vector3f> points;
    bool operator==(const Inner&) const = default;
    DECLARE_SERIALIZE(Inner)
};
template <class TransferFunction>
void Inner::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(target, "m_Target", kStrongPPtrFieldFlag);
    transfer.Transfer(points, "m_Points");
}

// One value of each type, chosen so that byte-order mistakes and truncation show.
template <class T>
T Sample();
template <> bool Sample() { return true; }
template <> char Sample() { return 'q'; }
template <> signed char Sample() { return -77; }
template <> unsigned char Sample() { return 0xC3; }
template <> short Sample() { return -12345; }
template <> unsigned short Sample() { return 0xBEEF; }
template <> int Sample() { return -123456789; }
template <> unsigned int Sample() { return 0xDEADBEEFu; }
template <> float Sample() { return -1.5e-7f; }
template <> double Sample() { return 3.14159265358979e+200; }
template <> std::string Sample() { return "hello, stream"; }
template <> std::vector<int> Sample() { return {1, -2, 0x7FFFFFFF, 4}; }
template <> std::vector<float> Sample() { return {0.5f, -0.25f, 1e10f}; }
// Lengths 1, 0, 5 and 4 cover strings that need padding to a multiple of four and strings that
// need none, including the empty one.
template <> std::vector<std::string> Sample() { return {"a", "", "three", "abcd"}; }
// std::vector<bool> packs its elements and hands out proxies instead of bool references, so a
// back-end can't treat it like the other vectors.
template <> std::vector<bool> Sample() { return {true, false, true}; }
template <> std::list<short> Sample() { return {7, -8, 9}; }
// Given out of order on purpose; the set itself iterates as -1, 5, 99.
template <> std::set<int> Sample() { return {5, -1, 99}; }
template <> std::map<int, std::string> Sample() { return {{2, "two"}, {-1, "minus one"}}; }
template <> std::pair<unsigned char, float> Sample() { return {9, 2.25f}; }
template <> Vector2f Sample() { return {1.5f, -2.5f}; }
template <> Vector3f Sample() { return {1, 2, -3.75f}; }
template <> Vector4f Sample() { return {1, 2, 3, 4.5f}; }
template <> Quaternionf Sample() { return {0.1f, 0.2f, 0.3f, 0.9f}; }
template <> ColorRGBAf Sample() { return {0.25f, 0.5f, 0.75f, 1}; }
template <> ColorRGBA32 Sample() { return {1, 2, 3, 4}; }
template <> Rectf Sample() { return {1, 2, 30, 40}; }
template <> BitField Sample() { return {0x80000021u}; }
template <> AABB Sample() { return {{1, 2, 3}, {0.5f, 0.25f, 0.125f}}; }
// The added 0.5 keeps every element non-zero and makes a conversion through an integer visible.
template <> Matrix4x4f Sample()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i) + 0.5f;
    return matrix;
}
template <> PPtr<Object> Sample()
{
    PPtr<Object> pointer;
    pointer.SetInstanceID(-1234);
    return pointer;
}
// The second element has a null pointer and no points, so empty containers and null references are
// also covered between non-empty data.
template <> std::vector<Inner> Sample()
{
    Inner first{"first", Sample<PPtr<Object>>(), {{1, 2, 3}, {4, 5, 6}}};
    Inner second{"second element", PPtr<Object>(), {}};
    return {first, second};
}

// The pointers a sample holds, for the remapper.
template <class T>
int PointerCount()
{
    // The vector sample counts two because the null target of its second element is handed to the
    // remapper as well.
    if constexpr (std::is_same_v<T, PPtr<Object>>)
        return 1;
    else if constexpr (std::is_same_v<T, std::vector<Inner>>)
        return 2;
    else
        return 0;
}

// The value between two fields that leave it unaligned unless the routine aligns.
template <class T>
struct Holder
{
    std::uint8_t before = 0;
    T value{};
    int after = 0;
    DECLARE_SERIALIZE(Holder)
};
// Two template heads are needed because this is a member template of a class template. With T =
// bool the layout is 1 byte, 3 of padding, 1 byte, 3 of padding and 4 for the last field, 12 in
// all.
template <class T>
template <class TransferFunction>
void Holder<T>::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(before, "m_Before");
    // Without this the value would start at offset 1, right after the single byte.
    transfer.Align();
    transfer.Transfer(value, "m_Value");
    // Small values such as a bool or a short end off a four-byte boundary, so the last field needs
    // this to start on one.
    transfer.Align();
    transfer.Transfer(after, "m_After");
}

template <class T>
Holder<T> SampleHolder()
{
    Holder<T> holder;
    holder.before = 0xA5;
    holder.value = Sample<T>();
    holder.after = 0x13579BDF;
    return holder;
}

// Uses operator== inside EXPECT_TRUE, so a sample type needs only a comparison and the failure
// text does not print the value.
template <class T>
void ExpectSameHolder(const Holder<T>& read, const Holder<T>& expected)
{
    EXPECT_EQ(read.before, expected.before);
    EXPECT_TRUE(read.value == expected.value);
    EXPECT_EQ(read.after, expected.after);
}

// Moves each non-null ID down by 100 and keeps 0 as 0, so -1234 becomes -1334 while a null
// reference stays null.
class CountingRemapper : public PPtrRemapFunctor
{
public:
    std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
    {
        ++calls;
        seenFlags |= fieldFlags;
        return instanceID == 0 ? 0 : instanceID - 100;
    }
    int calls = 0;
    std::uint32_t seenFlags = 0;
};

// Works out the expected result without the transfer code. Types that hold no pointers fall
// through both branches and must come out of the remapper unchanged.
template <class T>
void RemapBy(T& value, std::int32_t delta)
{
    if constexpr (std::is_same_v<T, PPtr<Object>>)
        value.SetInstanceID(value.GetInstanceID() + delta);
    else if constexpr (std::is_same_v<T, std::vector<Inner>>)
    {
        for (Inner& inner : value)
            if (inner.target.GetInstanceID() != 0)
                inner.target.SetInstanceID(inner.target.GetInstanceID() + delta);
    }
}
} // namespace

template <class T>
class TransferRoundTrip : public testing::Test
{
};

using TransferredTypes =
    testing::Types<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned int, float, double,
                   std::string, std::vector<int>, std::vector<float>, std::vector<std::string>, std::vector<bool>,
                   std::list<short>, std::set<int>, std::map<int, std::string>, std::pair<unsigned char, float>,
                   Vector2f, Vector3f, Vector4f, Quaternionf, ColorRGBAf, ColorRGBA32, Rectf, BitField, AABB,
                   Matrix4x4f, PPtr<Object>, std::vector<Inner>>;
TYPED_TEST_SUITE(TransferRoundTrip, TransferredTypes);

// Everything starts from one written value: its tree, its native bytes and the big-endian bytes
// made from those two. Four reads must then give the value back, while the remapper works in place
// on a separate copy.
TYPED_TEST(TransferRoundTrip, EveryBackEndAgrees)
{
    typedef TypeParam T;
    Holder<T> written = SampleHolder<T>();
    const TypeTree tree = TreeOf<Holder<T>>();
    const Bytes native = WriteNative(written);
    // The tree describes exactly the written bytes, or the swapper throws.
    const Bytes bigEndian = SwapStoredBytes(tree, native);
    ASSERT_EQ(native.size() % 4, 0u);

    // These start from default fields, with both guard fields 0, so data that a reader fails to
    // store can't pass as read.
    Holder<T> fast, fastSwapped, safe, safeSwapped;
    std::int64_t fastEnd = 0, fastSwappedEnd = 0;
    Holder<T> remapped = written;
    CountingRemapper remapper;
    std::size_t flagDepth = 0;
    // The back-ends run inside the capture and leave their results in the outer variables, so the
    // checks below can also require that none of them printed anything.
    const std::string text = CaptureOutput([&] {
        fastEnd = ReadStreamed<FastBinaryRead>(native, fast);
        fastSwappedEnd = ReadStreamed<FastBinaryReadSwapped>(bigEndian, fastSwapped);
        ReadSafe(tree, native, safe);
        ReadSafe(tree, bigEndian, safeSwapped, kSwapEndianess);
        PPtrRemapTransfer transfer(remapper, true);
        transfer.Transfer(remapped, "Base");
        flagDepth = transfer.GetFieldFlagDepth();
    });
    EXPECT_EQ(text, "");
    // Ending exactly at the size shows that the reader consumed the trailing alignment and field,
    // not just that the values matched.
    EXPECT_EQ(fastEnd, static_cast<std::int64_t>(native.size()));
    EXPECT_EQ(fastSwappedEnd, static_cast<std::int64_t>(native.size()));
    for (const Holder<T>* read : {&fast, &fastSwapped, &safe, &safeSwapped})
        ExpectSameHolder(*read, written);

    // One call per pointer, nulls included. The flag depth must be back at 1 after the transfer,
    // or a nested field has left its flags behind for the next one.
    EXPECT_EQ(remapper.calls, PointerCount<T>());
    EXPECT_EQ(flagDepth, 1u);
    Holder<T> expected = written;
    RemapBy(expected.value, -100);
    ExpectSameHolder(remapped, expected);
}
