/*
 * Describes the fields of two nested types once, in a Transfer template each, so that the
 * converting reader and the fast readers run through the same calls. FuzzTarget reads its
 * FuzzElement entries through their own Transfer. The converting reader is guided by a stored
 * tree, while the fast ones have only the order of the calls, so that order is the data layout.
 * The flag constants belong to the first input byte.
 */
#pragma once
// The class that the converting-reader fuzzer reads: one field of every kind the
// readers handle, and a renamed one.

#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct FuzzElement
{
    std::string name;
    float weight = 0;
    std::vector<int> values;
    PPtr<Object> target;
    DECLARE_SERIALIZE(FuzzElement)
};

template <class TransferFunction>
void FuzzElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(weight, "m_Weight");
    transfer.Transfer(values, "m_Values");
    transfer.Transfer(target, "m_Target", 0x40);
}

// The plain scalars have initial values, so one that a mutated tree leaves unread still has a
// defined value.
struct FuzzTarget
{
    bool flag = false;
    char letter = 0;
    signed char small = 0;
    unsigned char byte = 0;
    short shortValue = 0;
    unsigned short unsignedShort = 0;
    int count = 0;
    unsigned int mask = 0;
    int storedAsSInt32 = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<FuzzElement> elements;
    std::map<int, std::string> table;
    std::set<int> ids;
    std::vector<bool> bits;
    Vector2f v2;
    Vector3f v3;
    Vector4f v4;
    Quaternionf rotation;
    ColorRGBAf color;
    ColorRGBA32 color32;
    Rectf rect;
    BitField layers;
    AABB bounds;
    Matrix4x4f matrix;
    PPtr<Object> reference;
    LazyObjectPtr<Object> lazy;
    std::vector<std::uint8_t> blob;
    // Stored as m_NewName; the fuzzer also registers m_OldName as its former name, so a tree may
    // use either.
    int renamed = 0;
    DECLARE_SERIALIZE(FuzzTarget)
};

template <class TransferFunction>
void FuzzTarget::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(3);
    transfer.Transfer(flag, "m_Flag");
    transfer.Transfer(letter, "m_Letter");
    transfer.Transfer(small, "m_Small");
    transfer.Transfer(byte, "m_Byte");
    // Padding is part of the layout: moving this call would shift where the fast readers look for
    // the fields after it.
    transfer.Align();
    transfer.Transfer(shortValue, "m_Short");
    transfer.Transfer(unsignedShort, "m_UnsignedShort");
    transfer.Transfer(count, "m_Count");
    transfer.Transfer(mask, "m_Mask");
    transfer.TransferWithTypeString(storedAsSInt32, "m_SInt32", "SInt32");
    transfer.Transfer(ratio, "m_Ratio");
    transfer.Transfer(precise, "m_Precise");
    transfer.Transfer(text, "m_Text");
    transfer.Transfer(floats, "m_Floats");
    transfer.Transfer(strings, "m_Strings");
    transfer.Transfer(elements, "m_Elements");
    transfer.Transfer(table, "m_Table");
    transfer.Transfer(ids, "m_IDs");
    transfer.Transfer(bits, "m_Bits");
    transfer.Align();
    transfer.Transfer(v2, "m_V2");
    transfer.Transfer(v3, "m_V3");
    transfer.Transfer(v4, "m_V4");
    transfer.Transfer(rotation, "m_Rotation");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(color32, "m_Color32");
    transfer.Transfer(rect, "m_Rect");
    transfer.Transfer(layers, "m_Layers");
    transfer.Transfer(bounds, "m_Bounds");
    transfer.Transfer(matrix, "m_Matrix");
    transfer.Transfer(reference, "m_Reference");
    transfer.Transfer(lazy, "m_Lazy", 0x40);
    // The size starts as the vector's own, which is what a writer needs; a reader replaces it with
    // the stored one. Reading five bytes into an empty blob goes from 0 to 5, and the resize must
    // come before data() is taken, as it may move the buffer.
    std::int32_t blobSize = static_cast<std::int32_t>(blob.size());
    std::int64_t blobPosition = 0;
    transfer.TransferTypelessData("m_Blob", blobSize, blobPosition);
    if (transfer.IsReading())
        blob.resize(static_cast<std::size_t>(blobSize));
    transfer.TypelessDataContent(blobPosition, 0, blobSize, blob.data());
    transfer.Transfer(renamed, "m_NewName");
}

// Input layout: a flags byte (bit 0 big-endian data and tree, bit 1 pointers as file
// references), the stored tree's length (16-bit little-endian), the stored tree in the
// node format of version 6, then the object's bytes.
constexpr std::uint8_t kFuzzBigEndian = 1;
// Becomes kReadWriteFromSerializedFile in the reader's options, independently of the byte order: a
// flags byte of 3 asks for both.
constexpr std::uint8_t kFuzzFileReferences = 2;
