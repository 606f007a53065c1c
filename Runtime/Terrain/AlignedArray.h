#pragma once
// A list whose stream is padded to 4 bytes right after its elements, inside the field: the
// type tree marks the field's "Array" node, not the field, with the align flag.

#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

template <class T>
struct AlignedArray
{
    std::vector<T> elements;
};

template <class T>
struct SerializeTraits<AlignedArray<T>>
{
    static const char* GetTypeString(const AlignedArray<T>*) { return "vector"; }
    template <class TransferFunction>
    static void Transfer(AlignedArray<T>& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.elements, "Array", 0);
        transfer.Align();
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};
