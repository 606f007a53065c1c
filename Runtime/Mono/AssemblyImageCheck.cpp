#include "Runtime/Mono/AssemblyImageCheck.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNewHeaderOffsetField = 0x3C;
constexpr std::size_t kSignatureAndFileHeaderSize = 24;
constexpr std::size_t kSectionCountField = 6;
constexpr std::size_t kOptionalHeaderSizeField = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionRawSizeField = 16;
constexpr std::size_t kSectionRawOffsetField = 20;

template <class T>
T ReadLittleEndian(const char* data, std::uint64_t offset)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
    return value;
}
} // namespace

bool IsCompletePEImage(const char* data, std::size_t size)
{
    if (data == nullptr || size < kDosHeaderSize || data[0] != 'M' || data[1] != 'Z')
        return false;
    const std::uint64_t peHeader = ReadLittleEndian<std::uint32_t>(data, kNewHeaderOffsetField);
    if (peHeader + kSignatureAndFileHeaderSize > size || std::memcmp(data + peHeader, "PE\0\0", 4) != 0)
        return false;

    const std::uint64_t sectionCount = ReadLittleEndian<std::uint16_t>(data, peHeader + kSectionCountField);
    const std::uint64_t optionalHeaderSize = ReadLittleEndian<std::uint16_t>(data, peHeader + kOptionalHeaderSizeField);
    const std::uint64_t sectionTable = peHeader + kSignatureAndFileHeaderSize + optionalHeaderSize;
    if (sectionCount == 0 || sectionTable + sectionCount * kSectionHeaderSize > size)
        return false;
    for (std::uint64_t i = 0; i < sectionCount; ++i)
    {
        const std::uint64_t section = sectionTable + i * kSectionHeaderSize;
        const std::uint64_t rawSize = ReadLittleEndian<std::uint32_t>(data, section + kSectionRawSizeField);
        const std::uint64_t rawOffset = ReadLittleEndian<std::uint32_t>(data, section + kSectionRawOffsetField);
        if (rawOffset + rawSize > size)
            return false;
    }
    return true;
}
