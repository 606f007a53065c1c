#pragma once
// The version record of an executable file. ELF files carry no version resource, so
// every record is the one of a file without version information: not valid, versions 0,
// texts empty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The fixed part of a version resource.
struct FixedFileInfo
{
    std::uint32_t signature;
    std::uint32_t structVersion;
    std::uint32_t fileVersionMS;
    std::uint32_t fileVersionLS;
    std::uint32_t productVersionMS;
    std::uint32_t productVersionLS;
    std::uint32_t fileFlagsMask;
    std::uint32_t fileFlags;
    std::uint32_t fileOS;
    std::uint32_t fileType;
    std::uint32_t fileSubtype;
    std::uint32_t fileDateMS;
    std::uint32_t fileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52, "the fixed part is 52 bytes");

class VersionInfo
{
public:
    // Paths keep at most this many characters.
    static const std::size_t kMaxPathCharacters = 1039;

    explicit VersionInfo(const std::string& path);

    bool IsValid() const { return false; }
    const std::string& GetPath() const { return m_Path; }

    // Four 16-bit numbers: high and low word of the most significant part, then of the least.
    std::array<std::uint16_t, 4> GetFileVersion() const { return {}; }
    std::array<std::uint16_t, 4> GetProductVersion() const { return {}; }

    // Clear the buffer and copy the text into it, at most size - 1 bytes; false when the
    // record is not valid.
    bool GetCompanyName(char* buffer, std::size_t size) const;
    bool GetFileDescription(char* buffer, std::size_t size) const;
    bool GetProductName(char* buffer, std::size_t size) const;

    // False when there is no version data.
    bool GetFixedFileInfo(FixedFileInfo& info) const;

private:
    std::string m_Path;
};
