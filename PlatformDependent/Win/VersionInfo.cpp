#include "PlatformDependent/Win/VersionInfo.h"

#include <cstring>

namespace
{
// The path cut to whole UTF-8 characters.
std::string CutToCharacters(const std::string& text, std::size_t maxCharacters)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (characters == maxCharacters)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

// No record is valid, so a text request only clears the caller's buffer.
bool ClearTextBuffer(char* buffer, std::size_t size)
{
    if (buffer != nullptr && size > 0)
        std::memset(buffer, 0, size);
    return false;
}
} // namespace

VersionInfo::VersionInfo(const std::string& path) : m_Path(CutToCharacters(path, kMaxPathCharacters))
{
}

bool VersionInfo::GetCompanyName(char* buffer, std::size_t size) const
{
    return ClearTextBuffer(buffer, size);
}

bool VersionInfo::GetFileDescription(char* buffer, std::size_t size) const
{
    return ClearTextBuffer(buffer, size);
}

bool VersionInfo::GetProductName(char* buffer, std::size_t size) const
{
    return ClearTextBuffer(buffer, size);
}

bool VersionInfo::GetFixedFileInfo(FixedFileInfo&) const
{
    return false;
}
