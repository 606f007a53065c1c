#pragma once
// A time stamp record, serialized as "DateTime": "highSeconds" (UInt16), "fraction"
// (UInt16), "lowSeconds" (UInt32), in that order.

#include <cstdint>

struct DateTime
{
    static constexpr const char* kTypeName = "DateTime";

    std::uint16_t highSeconds = 0;
    std::uint16_t fraction = 0;
    std::uint32_t lowSeconds = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(highSeconds, "highSeconds");
        transfer.Transfer(fraction, "fraction");
        transfer.TransferWithTypeString(lowSeconds, "lowSeconds", "UInt32");
    }

    bool operator==(const DateTime&) const = default;
};
