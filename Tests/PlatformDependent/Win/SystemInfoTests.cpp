/*
 * Checks the text and number conversions behind the system information queries with fixed inputs:
 * locale to language, processor name, memory size and operating system name. The conversions take
 * their input as arguments, so the tables hold on any machine. The queries that read the real
 * machine are checked only loosely, for a non-empty name, a size above zero or a "Linux " prefix,
 * because their exact result depends on the host.
 */
#include "PlatformDependent/Win/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(SystemInfo, LanguageComesFromTheMessageLocale)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        SystemLanguage expected;
    };
    // Only the part before the country, encoding or modifier counts, and its case does not:
    // "EN_us" is English. It has to match as a whole, so "english" is unknown although it begins
    // with "en". Several codes may share a language, as "nb" and "nn" do.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", kSystemLanguageGerman},
        {nullptr, nullptr, "en", kSystemLanguageEnglish},
        {nullptr, nullptr, "pt_BR", kSystemLanguagePortuguese},
        {nullptr, nullptr, "sr_RS@latin", kSystemLanguageSerboCroatian},
        {nullptr, nullptr, "hr_HR.UTF-8", kSystemLanguageSerboCroatian},
        {nullptr, nullptr, "nb_NO.UTF-8", kSystemLanguageNorwegian},
        {nullptr, nullptr, "nn_NO", kSystemLanguageNorwegian},
        {nullptr, nullptr, "zh_TW.Big5", kSystemLanguageChinese},
        {nullptr, nullptr, "af_ZA", kSystemLanguageAfrikaans},
        {nullptr, nullptr, "vi_VN", kSystemLanguageVietnamese},
        {nullptr, nullptr, "iw_IL", kSystemLanguageHebrew},
        {nullptr, nullptr, "EN_us", kSystemLanguageEnglish},
        // LC_ALL outranks LC_MESSAGES, which outranks LANG; empty values do not count.
        {"fr_FR", "es_ES", "it_IT", kSystemLanguageFrench},
        {nullptr, "es_ES", "it_IT", kSystemLanguageSpanish},
        {"", "", "it_IT", kSystemLanguageItalian},
        // Unknown languages, the C locale and no locale at all.
        {nullptr, nullptr, "ga_IE", kSystemLanguageUnknown},
        {nullptr, nullptr, "english", kSystemLanguageUnknown},
        {nullptr, nullptr, "C.UTF-8", kSystemLanguageUnknown},
        {nullptr, nullptr, "POSIX", kSystemLanguageUnknown},
        {nullptr, nullptr, nullptr, kSystemLanguageUnknown},
        {"", nullptr, "", kSystemLanguageUnknown},
    };
    for (const Case& c : cases)
    {
        // Null values are shown as "-", because streaming a null character pointer is not allowed.
        EXPECT_EQ(SystemLanguageFromEnvironment(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(SystemInfo, ProcessorNameWhitespaceCollapses)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // A run of whitespace shrinks to its own first character, not to a space: "a\t \tb" keeps the
    // tab. A leading run vanishes entirely, while a trailing one leaves one character, as in
    // "name\n".
    const Case cases[] = {
        {"  Intel   Core  ", "Intel Core "},
        {"AMD EPYC", "AMD EPYC"},
        {"a \t b", "a b"},
        {"a\t \tb", "a\tb"},
        {"\t\nname\n", "name\n"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollapseProcessorNameWhitespace(c.name), c.expected) << '"' << c.name << '"';
}

TEST(SystemInfo, ProcessorNameIsTheFirstModelNameLine)
{
    // The "model" line comes first and must not be taken for "model name".
    const char* cpuInfo = "processor\t: 0\n"
                          "vendor_id\t: AuthenticAMD\n"
                          "model\t\t: 1\n"
                          "model name\t: AMD EPYC   7B13\n"
                          "processor\t: 1\n"
                          "model name\t: Other\n";
    // Inner spaces survive here; collapsing them is a separate step.
    EXPECT_EQ(ProcessorNameFromCpuInfo(cpuInfo), "AMD EPYC   7B13");
    EXPECT_EQ(ProcessorNameFromCpuInfo("processor\t: 0\nmodel\t\t: 1\n"), "");
    EXPECT_EQ(ProcessorNameFromCpuInfo("model name\t:"), "");
    EXPECT_FALSE(GetProcessorName().empty());
}

TEST(SystemInfo, PhysicalMemoryRoundsUpToWholeMegabytes)
{
    struct Case
    {
        std::uint64_t bytes;
        std::uint32_t megabytes;
    };
    // Any started megabyte counts: 1048577 bytes make 2, and one byte over 3 GB makes 3073. The
    // last row, 4 TB, needs a 64-bit byte count while its megabytes still fit 32 bits.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {1048575, 1},
        {1048576, 1},
        {1048577, 2},
        {8ull << 30, 8192},
        {(8ull << 30) - 1, 8192},
        {(3ull << 30) + 1, 3073},
        {4ull << 40, 4194304},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicalMemoryBytesToMB(c.bytes), c.megabytes) << c.bytes;
    EXPECT_GT(GetPhysicalMemoryMB(), 0u);
}

TEST(SystemInfo, OperatingSystemNameForms)
{
    struct Case
    {
        const char* systemName;
        const char* release;
        const char* distribution;
        bool wow64;
        const char* expected;
    };
    // An empty distribution drops its parentheses too, and the fallback text appears when all
    // parts are empty.
    const Case cases[] = {
        {"Linux", "6.1.0-18-amd64", "Debian GNU/Linux 12 (bookworm)", false,
         "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))"},
        {"Linux", "5.15.0", "", false, "Linux 5.15.0"},
        {"Linux", "5.15.0", "Ubuntu 22.04.3 LTS", true, "Linux 5.15.0 (Ubuntu 22.04.3 LTS) 64bit"},
        {"", "", "", false, "unknown Linux version"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatOperatingSystemName(c.systemName, c.release, c.distribution, c.wow64), c.expected);
}

TEST(SystemInfo, OsReleasePrettyNameUnquotes)
{
    struct Case
    {
        const char* osRelease;
        const char* expected;
    };
    // Either kind of quote is removed, and backslash escapes are resolved inside double quotes.
    // The key must start its line, so "XPRETTY_NAME" does not match; a missing final newline does
    // no harm.
    const Case cases[] = {
        {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME='Single $quoted'", "Single $quoted"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$5\"\n", "Say \"hi\" \\ $5"},
        {"NAME=Debian\nXPRETTY_NAME=x\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsReleasePrettyName(c.osRelease), c.expected) << c.osRelease;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(GetOperatingSystemName().rfind("Linux ", 0), 0u);
}
