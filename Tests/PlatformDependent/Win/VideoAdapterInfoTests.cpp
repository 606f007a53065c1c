/*
 * Checks how driver name, driver version and video memory are read from a sysfs tree. The fixture
 * builds such a tree on disk, and the tests pass its root to the readers in place of the real one.
 * Cards are added one by one, so a test decides which card lacks a driver, a version or a memory
 * size.
 */
#include "PlatformDependent/Win/VideoAdapterInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A sysfs tree in a temporary folder, laid out as the kernel links it: a card's device
// links to its driver, the driver to its module.
class FakeSysfs : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quarn-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Base = pattern;
        m_Root = m_Base;
    }
    void TearDown() override { fs::remove_all(m_Base); }

    // An empty tree of its own, for one case of a table.
    void UseFreshRoot(int index) { m_Root = m_Base + "/" + std::to_string(index); }

    std::string Device(int card) const { return m_Root + "/class/drm/card" + std::to_string(card) + "/device"; }

    void AddCard(int card, const std::string& driver, const char* moduleVersion)
    {
        std::string driverFolder = m_Root + "/bus/pci/drivers/" + driver;
        std::string moduleFolder = m_Root + "/module/" + driver;
        fs::create_directories(Device(card));
        fs::create_directories(driverFolder);
        fs::create_directories(moduleFolder);
        // Cards may share a driver, and creating the same link twice would throw.
        if (!fs::exists(driverFolder + "/module"))
            fs::create_directory_symlink(moduleFolder, driverFolder + "/module");
        fs::create_directory_symlink(driverFolder, Device(card) + "/driver");
        // A null version leaves the file out, while driver and module stay linked.
        if (moduleVersion != nullptr)
            std::ofstream(moduleFolder + "/version") << moduleVersion << "\n";
    }

    void SetVideoMemory(int card, const char* bytes)
    {
        fs::create_directories(Device(card));
        std::ofstream(Device(card) + "/mem_info_vram_total") << bytes << "\n";
    }

    std::string m_Base;
    // The tree that the helpers write to. It is m_Base itself or a numbered folder below it, so
    // removing m_Base removes each tree.
    std::string m_Root;
};
} // namespace

TEST_F(FakeSysfs, DriverInfoNeedsAVersionWithFirstTwoPartsSet)
{
    struct Case
    {
        const char* moduleVersion;
        bool expected;
        std::uint32_t high;
        std::uint32_t low;
    };
    // Each word packs two 16-bit parts: "535.104.05" gives high 535 * 65536 + 104 and low 5 *
    // 65536, the absent fourth part counting as 0. "1.0.0" fails on its second part, "0.5" on its
    // first.
    const Case cases[] = {
        {"535.104.05", true, (535u << 16) | 104, 5u << 16},
        {"6.14.10.6517", true, (6u << 16) | 14, (10u << 16) | 6517},
        {"1.0.0", false, 0, 0},
        {"0.5", false, 0, 0},
        {"2.0.0-k", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.moduleVersion ? c.moduleVersion : "no version");
        // In a shared tree the driver link of card 0 would exist already, and the case without a
        // version would find the file of an earlier one.
        UseFreshRoot(index++);
        AddCard(0, "gpudriver", c.moduleVersion);
        std::string key, driver;
        DriverVersion version;
        EXPECT_EQ(ReadVideoDriverInfo(m_Root, &key, &driver, version), c.expected);
        // The device and driver are known even when the version is not.
        EXPECT_EQ(key, Device(0));
        EXPECT_EQ(driver, "gpudriver");
        EXPECT_EQ(version.high, c.high);
        EXPECT_EQ(version.low, c.low);
    }
}

TEST_F(FakeSysfs, DriverInfoTakesTheFirstCardWithADriver)
{
    DriverVersion version;
    EXPECT_FALSE(ReadVideoDriverInfo(m_Root, nullptr, nullptr, version));

    // Card 0 has a device but no driver and card 1 does not exist, so the search has to pass both
    // to reach card 2.
    fs::create_directories(Device(0));
    AddCard(2, "second", "1.2.3.4");
    std::string driver = "untouched";
    EXPECT_TRUE(ReadVideoDriverInfo(m_Root, nullptr, &driver, version));
    EXPECT_EQ(driver, "second");
    DriverVersion expected;
    expected.Set(1, 2, 3, 4);
    EXPECT_EQ(version, expected);
}

TEST(DriverVersion, ParsesAndComparesAsPair)
{
    DriverVersion older, newer;
    ASSERT_TRUE(ParseDriverVersion("6.14.10.3751", older));
    ASSERT_TRUE(ParseDriverVersion("6.14.11", newer));
    // The third part decides, 10 against 11, although the older version has the larger fourth
    // part, 3751 against none.
    EXPECT_LT(older, newer);
    EXPECT_FALSE(newer < older);
    for (const char* bad : {"", "1..2", "1.2.3.4.5", "65536", "a.b", "1.2 "})
        EXPECT_FALSE(ParseDriverVersion(bad, older)) << '"' << bad << '"';
}

TEST_F(FakeSysfs, VideoMemoryFromFirstCardReportingItElse64)
{
    EXPECT_EQ(ReadVideoMemoryMB(m_Root), 64);

    // A size of 0 does not count as reported, so card 1 is used: 3221225472 / 1048576 = 3072.
    SetVideoMemory(0, "0");
    SetVideoMemory(1, "3221225472");
    EXPECT_EQ(ReadVideoMemoryMB(m_Root), 3072);

    // Beyond 4 GB the byte count must not wrap.
    SetVideoMemory(0, "17179869184");
    // 17179869184 is four times 2^32, so a 32-bit count would come out as 0.
    EXPECT_EQ(ReadVideoMemoryMB(m_Root), 16384);

    SetVideoMemory(0, "garbage");
    SetVideoMemory(1, "1000");
    // Text that is no number and a size below one megabyte both lead to the default.
    EXPECT_EQ(ReadVideoMemoryMB(m_Root), 64);
}
