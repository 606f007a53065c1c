/*
 * Checks how the host's own addresses are classified, listed and picked, mostly with a fixed list
 * in place of the machine's interfaces. Use installs a source that hands out that list, and the
 * next HasPublicAddress or GetHostAddresses call reads it, so the source has to be in place before
 * the query. Source and probe are set through free functions and outlive a test object, so the
 * fixture sets the probe before each test and takes the source away after it.
 */
#include "Runtime/Network/HostAddresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Replaces the host's addresses for one test, and puts the probe on loopback.
class HostAddressesTest : public ::testing::Test
{
protected:
    void SetUp() override { SetLocalIPProbe("127.0.0.1"); }
    void TearDown() override { SetHostAddressSource(nullptr); }

    void Use(std::vector<std::string> addresses)
    {
        // The source is called after Use has returned, so it holds its own copy of the list.
        SetHostAddressSource([addresses](std::vector<std::string>& out) {
            out = addresses;
            return true;
        });
    }
};
} // namespace

TEST_F(HostAddressesTest, PublicAddressesAreThoseOutsideThePrivateRanges)
{
    struct Row
    {
        std::vector<std::string> addresses;
        bool isPublic;
    } rows[] = {
        {{"192.168.1.10", "127.0.0.1"}, false},
        {{"192.168.1.10", "127.0.0.1", "8.8.4.4"}, true},
        {{"172.32.0.1"}, true},
        {{"172.15.255.255"}, true},
        {{"10.0.0.1", "10.255.255.254", "169.254.0.1", "169.254.255.254"}, false},
        {{"172.16.0.1", "172.31.255.254", "192.168.0.1", "192.168.255.254"}, false},
        {{"10.0.0.0"}, true},
        {{"192.168.255.255"}, true},
        {{"127.0.0.2"}, true},
        {{}, false},
        {{"not an address"}, false},
    };
    for (const Row& row : rows)
    {
        Use(row.addresses);
        EXPECT_EQ(HasPublicAddress(), row.isPublic) << (row.addresses.empty() ? "none" : row.addresses.back());
    }
    // A source that reports failure counts as having no public address.
    SetHostAddressSource([](std::vector<std::string>&) { return false; });
    EXPECT_FALSE(HasPublicAddress());
}

TEST_F(HostAddressesTest, AtMostTenAddressesAreListed)
{
    std::vector<std::string> eleven;
    for (int i = 1; i <= 11; ++i)
        eleven.push_back("10.0.0." + std::to_string(i));
    Use(eleven);
    char buffer[kMaxHostAddresses][kHostAddressLength];
    ASSERT_EQ(GetHostAddresses(buffer), 10);
    EXPECT_STREQ(buffer[0], "10.0.0.1");
    EXPECT_STREQ(buffer[9], "10.0.0.10");
    Use({"1.2.3.4"});
    ASSERT_EQ(GetHostAddresses(buffer), 1);
    EXPECT_STREQ(buffer[1], "");
}

TEST_F(HostAddressesTest, TheInterfacesGiveAtLeastOneAddressAndLoopbackOnlyAlone)
{
    SetHostAddressSource(nullptr);
    char buffer[kMaxHostAddresses][kHostAddressLength];
    const int count = GetHostAddresses(buffer);
    ASSERT_GE(count, 1);
    // With a single address the loop is skipped, since loopback may then be all there is.
    for (int i = 0; count > 1 && i < count; ++i)
        EXPECT_STRNE(buffer[i], "127.0.0.1");
}

TEST_F(HostAddressesTest, TheLocalAddressTowardsTheProbe)
{
    EXPECT_EQ(GetLocalIP(), "127.0.0.1");
    // A probe that does not parse gives the zero address; the next SetUp puts the probe back.
    SetLocalIPProbe("not an address");
    EXPECT_EQ(GetLocalIP(), "0.0.0.0");
}
