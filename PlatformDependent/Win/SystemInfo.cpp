/*
 * Gathers facts about the machine from kernel calls, /proc, os-release and the locale variables.
 * The queries for memory, language, system name and processor name collect raw input and hand it
 * to functions that work on their arguments alone, so the parsing can be run on any text. Nothing
 * is kept between calls: each call reads its source afresh, and the calls need no order. A source
 * that can't be read yields a fallback value, such as 1 processor, 0 MB or an unknown language,
 * not an error.
 */
#include "PlatformDependent/Win/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
// ISO 639 codes of the listed languages. Norwegian covers Bokmål and Nynorsk, and
// Serbo-Croatian stands for Croatian, Serbian and Bosnian, as one language number
// does for each; "iw" and "in" are the older codes of Hebrew and Indonesian.
struct LanguageCode
{
    const char* code;
    SystemLanguage language;
};

// Searched front to back for an exact match with a lower-cased code, so entries must be in lower
// case.
const LanguageCode kLanguageCodes[] = {
    {"af", kSystemLanguageAfrikaans},   {"ar", kSystemLanguageArabic},       {"eu", kSystemLanguageBasque},
    {"be", kSystemLanguageBelarusian},  {"bg", kSystemLanguageBulgarian},    {"ca", kSystemLanguageCatalan},
    {"zh", kSystemLanguageChinese},     {"cs", kSystemLanguageCzech},        {"da", kSystemLanguageDanish},
    {"nl", kSystemLanguageDutch},       {"en", kSystemLanguageEnglish},      {"et", kSystemLanguageEstonian},
    {"fo", kSystemLanguageFaroese},     {"fi", kSystemLanguageFinnish},      {"fr", kSystemLanguageFrench},
    {"de", kSystemLanguageGerman},      {"el", kSystemLanguageGreek},        {"he", kSystemLanguageHebrew},
    {"iw", kSystemLanguageHebrew},      {"hu", kSystemLanguageHungarian},    {"is", kSystemLanguageIcelandic},
    {"id", kSystemLanguageIndonesian},  {"in", kSystemLanguageIndonesian},   {"it", kSystemLanguageItalian},
    {"ja", kSystemLanguageJapanese},    {"ko", kSystemLanguageKorean},       {"lv", kSystemLanguageLatvian},
    {"lt", kSystemLanguageLithuanian},  {"no", kSystemLanguageNorwegian},    {"nb", kSystemLanguageNorwegian},
    {"nn", kSystemLanguageNorwegian},   {"pl", kSystemLanguagePolish},       {"pt", kSystemLanguagePortuguese},
    {"ro", kSystemLanguageRomanian},    {"ru", kSystemLanguageRussian},      {"hr", kSystemLanguageSerboCroatian},
    {"sr", kSystemLanguageSerboCroatian}, {"bs", kSystemLanguageSerboCroatian}, {"sh", kSystemLanguageSerboCroatian},
    {"sk", kSystemLanguageSlovak},      {"sl", kSystemLanguageSlovenian},    {"es", kSystemLanguageSpanish},
    {"sv", kSystemLanguageSwedish},     {"th", kSystemLanguageThai},         {"tr", kSystemLanguageTurkish},
    {"uk", kSystemLanguageUkrainian},   {"vi", kSystemLanguageVietnamese},
};

bool IsWhitespace(char c)
{
    // Unlike isspace, this does not depend on the C locale and takes negative char values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Files under /proc report a size of 0, so they are read to their end.
bool ReadTextFile(const char* path, std::string& text)
{
    FILE* file = std::fopen(path, "r");
    // When the file can't be opened, text stays as it was, so a caller can try another path with
    // the same string.
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    return true;
}

// Cuts the first line off text and returns it without its newline. A last line without a newline
// leaves text empty, which ends the callers' loops: "a\nb" gives "a", then "b". The result points
// into the caller's buffer and must not outlive it.
std::string_view NextLine(std::string_view& text)
{
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

// A shell-style value as os-release writes it: double quotes allow \" \\ \$ \` escapes,
// single quotes none.
std::string UnquoteShellValue(std::string_view value)
{
    if (value.empty() || (value[0] != '"' && value[0] != '\''))
        return std::string(value);
    char quote = value[0];
    std::string result;
    // Stops at the closing quote and drops what follows it; without a closing quote the value runs
    // to the end.
    for (size_t i = 1; i < value.size() && value[i] != quote; ++i)
    {
        // Stepping over the backslash makes the next character literal, so an escaped quote does
        // not end the loop. Before other characters the backslash stays: "a\$b\c" in double quotes
        // gives a$b\c.
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size() && std::strchr("\"\\$`", value[i + 1]))
            ++i;
        result += value[i];
    }
    return result;
}
} // namespace

int GetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // This fails when the kernel's CPU mask is larger than cpu_set_t; the count of online
    // processors then serves instead.
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

bool IsWow64()
{
    // A 64-bit build is never the 32-bit case, whatever the kernel.
    if (sizeof(void*) != 4)
        return false;
    utsname names;
    if (uname(&names) != 0)
        return false;
    return std::strcmp(names.machine, "x86_64") == 0 || std::strcmp(names.machine, "aarch64") == 0;
}

std::uint32_t PhysicalMemoryBytesToMB(std::uint64_t bytes)
{
    const std::uint64_t kBytesPerMB = 1048576;
    // Adding the remainder's 1 after the division can't overflow, as adding 1048575 to bytes first
    // could. 1048576 bytes give 1, 1048577 give 2.
    return static_cast<std::uint32_t>(bytes / kBytesPerMB + (bytes % kBytesPerMB != 0 ? 1 : 0));
}

std::uint32_t GetPhysicalMemoryMB()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which would become a huge number once cast to unsigned.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened first: where long has 32 bits, 2097152 pages of 4096 bytes (8 GB)
    // would overflow it.
    return PhysicalMemoryBytesToMB(std::uint64_t(pages) * std::uint64_t(pageSize));
}

SystemLanguage SystemLanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang)
{
    const char* locale = nullptr;
    for (const char* candidate : {lcAll, lcMessages, lang})
    {
        if (candidate != nullptr && candidate[0] != '\0')
        {
            locale = candidate;
            break;
        }
    }
    if (locale == nullptr)
        return kSystemLanguageUnknown;

    // language[_territory][.codeset][@modifier]
    std::string code;
    const char* end = locale;
    // "C.UTF-8" and "POSIX" become "c" and "posix", which the table lacks, so they end as unknown.
    for (; *end != '\0' && *end != '_' && *end != '.' && *end != '@'; ++end)
        code += LowerASCII(*end);
    for (const LanguageCode& entry : kLanguageCodes)
    {
        // The whole code is compared, so a three-letter code such as "fil" is not taken for "fi".
        if (code == entry.code)
            return entry.language;
    }
    return kSystemLanguageUnknown;
}

SystemLanguage GetSystemLanguage()
{
    return SystemLanguageFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string OsReleasePrettyName(std::string_view osRelease)
{
    const std::string_view kKey = "PRETTY_NAME=";
    while (!osRelease.empty())
    {
        std::string_view line = NextLine(osRelease);
        // The key has to stand at the very start of the line and includes the equals sign, so
        // comments and longer keys don't match. The first match wins.
        if (line.substr(0, kKey.size()) == kKey)
            return UnquoteShellValue(line.substr(kKey.size()));
    }
    return std::string();
}

std::string FormatOperatingSystemName(std::string_view systemName, std::string_view release,
                                      std::string_view distribution, bool wow64)
{
    if (systemName.empty())
        return "unknown Linux version";
    std::string name(systemName);
    name += ' ';
    name += release;
    if (!distribution.empty())
    {
        name += " (";
        name += distribution;
        name += ')';
    }
    if (wow64)
        name += " 64bit";
    return name;
}

std::string GetOperatingSystemName()
{
    utsname names;
    if (uname(&names) != 0)
        return FormatOperatingSystemName("", "", "", false);
    std::string osRelease;
    // The second path is read only when the first can't be opened. With neither, the text stays
    // empty and the name gets no parentheses.
    if (!ReadTextFile("/etc/os-release", osRelease))
        ReadTextFile("/usr/lib/os-release", osRelease);
    return FormatOperatingSystemName(names.sysname, names.release, OsReleasePrettyName(osRelease), IsWow64());
}

std::string ProcessorNameFromCpuInfo(std::string_view cpuInfo)
{
    // Lines read "model name\t: AMD EPYC"; the key is padded with tabs before the colon.
    const std::string_view kKey = "model name";
    while (!cpuInfo.empty())
    {
        std::string_view line = NextLine(cpuInfo);
        size_t colon = line.find(':');
        // The blank lines between processors have no colon.
        if (colon == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, colon);
        while (!key.empty() && IsWhitespace(key.back()))
            key.remove_suffix(1);
        // Compared whole after trimming, because cpuinfo can also have a separate "model" line.
        if (key != kKey)
            continue;
        std::string_view value = line.substr(colon + 1);
        // Only one space goes here; GetProcessorName has any further leading whitespace dropped
        // later.
        if (!value.empty() && value[0] == ' ')
            value.remove_prefix(1);
        return std::string(value);
    }
    return std::string();
}

std::string CollapseProcessorNameWhitespace(std::string_view name)
{
    size_t start = 0;
    while (start < name.size() && IsWhitespace(name[start]))
        ++start;
    std::string result;
    for (size_t i = start; i < name.size(); ++i)
    {
        // A whitespace character is skipped while another follows, so the last of a run survives,
        // also at the end of the name: "A \tB " gives "A\tB ".
        if (IsWhitespace(name[i]) && i + 1 < name.size() && IsWhitespace(name[i + 1]))
            continue;
        result += name[i];
    }
    return result;
}

std::string GetProcessorName()
{
    std::string cpuInfo;
    ReadTextFile("/proc/cpuinfo", cpuInfo);
    std::string name = ProcessorNameFromCpuInfo(cpuInfo);
    // Covers both an unreadable cpuinfo, which leaves the text empty, and one without a model
    // name.
    if (name.empty())
        name = "Unknown";
    return CollapseProcessorNameWhitespace(name);
}
