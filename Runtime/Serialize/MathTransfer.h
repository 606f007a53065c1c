#pragma once
// Stored forms of the maths value types: their type names, field names, versions and
// flags, and the byte-order and version rules that old or big-endian data needs.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <cstring>

// Types whose bytes in memory are their stored bytes (floats, or a 32-bit word).
#define MATH_MEMORY_IMAGE_TRAITS(TYPE, TYPE_NAME)                        \
    static const char* GetTypeString(const TYPE*) { return TYPE_NAME; } \
    static constexpr bool kIsBasicType = false;                          \
    static constexpr bool kIsMemoryImage = true;

template <>
struct SerializeTraits<Vector2f>
{
    MATH_MEMORY_IMAGE_TRAITS(Vector2f, "Vector2f")
    template <class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template <>
struct SerializeTraits<Vector3f>
{
    MATH_MEMORY_IMAGE_TRAITS(Vector3f, "Vector3f")
    template <class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.AddCurrentFieldFlags(kValueTypeFieldFlag);
    }
};

template <>
struct SerializeTraits<Vector4f>
{
    MATH_MEMORY_IMAGE_TRAITS(Vector4f, "Vector4f")
    template <class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
        transfer.AddCurrentFieldFlags(kValueTypeFieldFlag);
    }
};

template <>
struct SerializeTraits<Quaternionf>
{
    MATH_MEMORY_IMAGE_TRAITS(Quaternionf, "Quaternionf")
    template <class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
        transfer.AddCurrentFieldFlags(kValueTypeFieldFlag);
    }
};

template <>
struct SerializeTraits<ColorRGBAf>
{
    MATH_MEMORY_IMAGE_TRAITS(ColorRGBAf, "ColorRGBA")
    template <class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
        transfer.AddCurrentFieldFlags(kValueTypeFieldFlag);
    }
};

// One 32-bit word whose bytes are r, g, b, a in the stream and in memory, in either
// byte order: a reversing read is reversed once more.
template <>
struct SerializeTraits<ColorRGBA32>
{
    MATH_MEMORY_IMAGE_TRAITS(ColorRGBA32, "ColorRGBA")
    static constexpr int kClassVersion = 2;
    template <class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetClassVersion(2);
        std::uint32_t rgba;
        std::memcpy(&rgba, static_cast<const void*>(&data), sizeof(rgba));
        // Reversed beforehand too, so a field the data lacks comes back unchanged.
        if (transfer.IsReading() && transfer.ConvertEndianess())
            SwapEndianBytes(rgba);
        transfer.TransferWithTypeString(rgba, "rgba", "UInt32");
        if (transfer.IsReading())
        {
            if (transfer.ConvertEndianess())
                SwapEndianBytes(rgba);
            std::memcpy(static_cast<void*>(&data), &rgba, sizeof(rgba));
        }
        transfer.AddCurrentFieldFlags(kValueTypeFieldFlag);
    }
};

template <>
struct SerializeTraits<Rectf>
{
    MATH_MEMORY_IMAGE_TRAITS(Rectf, "Rectf")
    static constexpr int kClassVersion = 2;
    template <class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetClassVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// Layer masks of version 1 spread bit 5 over the upper half when they are upgraded.
template <>
struct SerializeTraits<BitField>
{
    MATH_MEMORY_IMAGE_TRAITS(BitField, "BitField")
    static constexpr int kClassVersion = 2;
    template <class TransferFunction>
    static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetClassVersion(2);
        transfer.TransferWithTypeString(data.m_Bits, "m_Bits", "UInt32");
        if (transfer.StoredVersionIs(1) && (data.m_Bits & (1u << 5)))
            data.m_Bits |= 0xFFFF0000u;
    }
};

template <>
struct SerializeTraits<AABB>
{
    MATH_MEMORY_IMAGE_TRAITS(AABB, "AABB")
    template <class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

#undef MATH_MEMORY_IMAGE_TRAITS

// Stored row by row as "e00" ... "e33" (row, column); memory holds the matrix column by
// column, so element (r, c) lives at index c * 4 + r.
template <>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString(const Matrix4x4f*) { return "Matrix4x4f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
    template <class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.m_Data[column * 4 + row], kNames[row * 4 + column]);
    }
};

static_assert(sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16 && sizeof(Quaternionf) == 16 &&
                  sizeof(ColorRGBAf) == 16 && sizeof(Rectf) == 16 && sizeof(AABB) == 24 && sizeof(Vector2f) == 8,
              "value types that are copied as stored bytes have no padding");
