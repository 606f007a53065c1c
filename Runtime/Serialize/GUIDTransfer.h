#pragma once
// The stored form of a GUID: type "GUID", its four words as "UInt32" fields "data[0]" to
// "data[3]".

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/GUID.h"

template <>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString(const GUID*) { return "GUID"; }
    template <class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(data.data[0], "data[0]", "UInt32");
        transfer.TransferWithTypeString(data.data[1], "data[1]", "UInt32");
        transfer.TransferWithTypeString(data.data[2], "data[2]", "UInt32");
        transfer.TransferWithTypeString(data.data[3], "data[3]", "UInt32");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = true;
};

// Orders GUIDs word by word, for maps keyed by them.
struct GUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};
