/*
 * Checks what a VersionInfo gives for a file without a version resource, and where it cuts a path
 * that is too long.
 */
#include "PlatformDependent/Win/VersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(VersionInfo, FileWithoutVersionResourceGivesEmptyRecord)
{
    VersionInfo info("/proc/self/exe");
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.GetPath(), "/proc/self/exe");
    EXPECT_EQ(info.GetFileVersion(), (std::array<std::uint16_t, 4>{}));
    EXPECT_EQ(info.GetProductVersion(), (std::array<std::uint16_t, 4>{}));

    typedef bool (VersionInfo::*TextGetter)(char*, std::size_t) const;
    for (TextGetter getter : {&VersionInfo::GetCompanyName, &VersionInfo::GetFileDescription,
                              &VersionInfo::GetProductName})
    {
        char buffer[8];
        // Filling all eight bytes first shows that a failed getter clears the whole buffer, not
        // just its first character.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_FALSE((info.*getter)(buffer, sizeof(buffer)));
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0'));
    }
    FixedFileInfo fixed;
    EXPECT_FALSE(info.GetFixedFileInfo(fixed));
}

TEST(VersionInfo, PathKeepsAtMost1039Characters)
{
    // "é" is two bytes: the cut counts characters and never splits one.
    std::string path = "/" + std::string(1037, 'a') + "\xC3\xA9" + "bcd";
    // The slash, 1037 letters and the two-byte character make 1039 characters in 1040 bytes, so
    // just "bcd" is dropped.
    VersionInfo info(path);
    EXPECT_EQ(info.GetPath(), "/" + std::string(1037, 'a') + "\xC3\xA9");
}
