/*
 * Reads graphics driver and memory facts from the sysfs entries of cards 0 to 7. The driver query
 * settles on the first card with a driver link, the memory query on the first that reports at
 * least 1 MB, so the two may describe different cards. The Get functions use /sys, while the Read
 * functions take the root as an argument and so work on any directory tree of the same layout.
 */
#include "PlatformDependent/Win/VideoAdapterInfo.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
const int kCardCount = 8;
const int kFallbackVideoMemoryMB = 64;

std::string CardDevicePath(const std::string& sysfsRoot, int card)
{
    return sysfsRoot + "/class/drm/card" + std::to_string(card) + "/device";
}

// The first line of a small sysfs file.
bool ReadFirstLine(const std::string& path, std::string& line)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char buffer[256];
    bool read = std::fgets(buffer, sizeof(buffer), file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    line = buffer;
    // The line ending has to go, because ParseUnsigned rejects anything but digits.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

bool ParseUnsigned(std::string_view text, std::uint64_t limit, std::uint64_t& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tested before multiplying, so value can't wrap. With limit 65535 and value 6553, digit 5
        // passes and digit 6 fails, as (65535 - 6) / 10 is 6552. The limit must be at least 9, or
        // the subtraction itself could wrap.
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}
} // namespace

bool ParseDriverVersion(std::string_view text, DriverVersion& version)
{
    std::uint16_t parts[4] = {};
    int count = 0;
    while (true)
    {
        size_t dot = text.find('.');
        std::uint64_t value;
        // A fifth part fails, and so does an empty one, as in "1..2" or "1."; version is then left
        // unchanged. Missing parts count as 0: "5.15" is 5, 15, 0, 0.
        if (count == 4 || !ParseUnsigned(text.substr(0, dot), 0xFFFF, value))
            return false;
        parts[count++] = std::uint16_t(value);
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    version.Set(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

bool ReadVideoDriverInfo(const std::string& sysfsRoot, std::string* outKey, std::string* outDriver,
                         DriverVersion& outVersion)
{
    for (int card = 0; card < kCardCount; ++card)
    {
        std::string device = CardDevicePath(sysfsRoot, card);
        char target[PATH_MAX];
        ssize_t length = readlink((device + "/driver").c_str(), target, sizeof(target) - 1);
        // The card doesn't exist or has no driver bound.
        if (length <= 0)
            continue;
        // readlink writes no terminating null, so the length delimits the name.
        std::string driver(target, size_t(length));
        // Keeps the link's last component. Without a slash, npos + 1 is 0 and nothing is erased.
        driver.erase(0, driver.rfind('/') + 1);
        if (outKey != nullptr)
            *outKey = device;
        if (outDriver != nullptr)
            *outDriver = driver;

        std::string versionText;
        DriverVersion version;
        // The search ends at this card even without a usable version: key and driver are already
        // filled in, outVersion is untouched and the result is false.
        if (!ReadFirstLine(device + "/driver/module/version", versionText) ||
            !ParseDriverVersion(versionText, version) || (version.high >> 16) == 0 || (version.high & 0xFFFF) == 0)
            return false;
        outVersion = version;
        return true;
    }
    return false;
}

bool GetVideoDriverInfo(std::string* outKey, std::string* outDriver, DriverVersion& outVersion)
{
    return ReadVideoDriverInfo("/sys", outKey, outDriver, outVersion);
}

int ReadVideoMemoryMB(const std::string& sysfsRoot)
{
    for (int card = 0; card < kCardCount; ++card)
    {
        std::string text;
        std::uint64_t bytes;
        if (!ReadFirstLine(CardDevicePath(sysfsRoot, card) + "/mem_info_vram_total", text) ||
            !ParseUnsigned(text, UINT64_MAX, bytes))
            continue;
        // Byte counts stay 64-bit: cards have more than the 4 GB a 32-bit count can hold.
        std::uint64_t megabytes = bytes / 1048576;
        // A card reporting less than 1 MB is passed over for the next one.
        if (megabytes > 0)
            return megabytes > std::uint64_t(INT_MAX) ? INT_MAX : int(megabytes);
    }
    return kFallbackVideoMemoryMB;
}

void GetVideoMemoryMB(int& outMegabytes)
{
    outMegabytes = ReadVideoMemoryMB("/sys");
}
