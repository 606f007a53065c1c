#pragma once
// Test objects' byte arrays stored as typeless data: the byte count, then the bytes, read
// back into a vector of the stored size.

#include <cstdint>
#include <vector>

template <class TransferFunction>
void TransferTypelessBytes(TransferFunction& transfer, const char* name, std::vector<std::uint8_t>& bytes)
{
    std::int32_t count = static_cast<std::int32_t>(bytes.size());
    std::int64_t position = 0;
    transfer.TransferTypelessData(name, count, position);
    if (transfer.IsReading())
        bytes.resize(static_cast<std::size_t>(count));
    transfer.TypelessDataContent(position, 0, count, bytes.data());
}
