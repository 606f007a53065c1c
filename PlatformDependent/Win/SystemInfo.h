#pragma once
// What the player knows of the machine it runs on.

#include <cstdint>
#include <string>
#include <string_view>

// The engine's language numbers: positions in an alphabetical list of languages.
enum SystemLanguage
{
    kSystemLanguageAfrikaans = 0,
    kSystemLanguageArabic = 1,
    kSystemLanguageBasque = 2,
    kSystemLanguageBelarusian = 3,
    kSystemLanguageBulgarian = 4,
    kSystemLanguageCatalan = 5,
    kSystemLanguageChinese = 6,
    kSystemLanguageCzech = 7,
    kSystemLanguageDanish = 8,
    kSystemLanguageDutch = 9,
    kSystemLanguageEnglish = 10,
    kSystemLanguageEstonian = 11,
    kSystemLanguageFaroese = 12,
    kSystemLanguageFinnish = 13,
    kSystemLanguageFrench = 14,
    kSystemLanguageGerman = 15,
    kSystemLanguageGreek = 16,
    kSystemLanguageHebrew = 17,
    kSystemLanguageHungarian = 18,
    kSystemLanguageIcelandic = 19,
    kSystemLanguageIndonesian = 20,
    kSystemLanguageItalian = 21,
    kSystemLanguageJapanese = 22,
    kSystemLanguageKorean = 23,
    kSystemLanguageLatvian = 24,
    kSystemLanguageLithuanian = 25,
    kSystemLanguageNorwegian = 26,
    kSystemLanguagePolish = 27,
    kSystemLanguagePortuguese = 28,
    kSystemLanguageRomanian = 29,
    kSystemLanguageRussian = 30,
    kSystemLanguageSerboCroatian = 31,
    kSystemLanguageSlovak = 32,
    kSystemLanguageSlovenian = 33,
    kSystemLanguageSpanish = 34,
    kSystemLanguageSwedish = 35,
    kSystemLanguageThai = 36,
    kSystemLanguageTurkish = 37,
    kSystemLanguageUkrainian = 38,
    kSystemLanguageVietnamese = 39,
    kSystemLanguageUnknown = 40,
};

// Processors this process may run on (the CPUs in its affinity mask); at least 1.
int GetProcessorCount();

// A 32-bit build running on a 64-bit kernel.
bool IsWow64();

// Total physical memory in MB, rounded up.
std::uint32_t GetPhysicalMemoryMB();
// A byte count in MB, rounded up, as a 32-bit value.
std::uint32_t PhysicalMemoryBytesToMB(std::uint64_t bytes);

// The user's language from the locale that messages are shown in.
SystemLanguage GetSystemLanguage();
// The first set, non-empty variable of LC_ALL, LC_MESSAGES and LANG (null when unset)
// names the locale; its language code ("pt" of "pt_BR.UTF-8") picks the language.
SystemLanguage SystemLanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang);

// The kernel's name and release, then the distribution's name in parentheses when
// os-release gives one: "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))".
std::string GetOperatingSystemName();
// The same from uname's fields (an empty system name means uname failed), the
// distribution name (may be empty) and the IsWow64 answer.
std::string FormatOperatingSystemName(std::string_view systemName, std::string_view release,
                                      std::string_view distribution, bool wow64);
// The value of PRETTY_NAME in an os-release text (shell quoting removed); empty when absent.
std::string OsReleasePrettyName(std::string_view osRelease);

// The first processor's "model name" from /proc/cpuinfo, "Unknown" when there is none,
// with its whitespace collapsed.
std::string GetProcessorName();
// The value of the first "model name" line of a cpuinfo text; empty when absent.
std::string ProcessorNameFromCpuInfo(std::string_view cpuInfo);
// Drops leading whitespace and shortens every other run of whitespace to its last character.
std::string CollapseProcessorNameWhitespace(std::string_view name);
