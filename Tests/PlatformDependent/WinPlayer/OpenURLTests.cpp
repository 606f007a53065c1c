/*
 * Checks that an address is handed to the opener program as a single argument, with no shell in
 * between, and that a failed start shows in both the return value and the printed error. A
 * recording opener stands in for the real one and reports the arguments it received.
 */
#include "PlatformDependent/WinPlayer/OpenURL.h"

#include "Tests/PlatformDependent/WinPlayer/RecordingOpener.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{
TEST(OpenURL, TheAddressReachesTheOpenerAsOneUntouchedArgument)
{
    RecordingOpener opener;
    const std::string marker = opener.File("shell-ran");
    const std::string urls[] = {
        "https://example.com/search?q=a&b=c",
        "https://example.com/; rm -rf x $(touch " + marker + ") `touch " + marker + "` 'q\" | > " + marker,
        "https://example.com/caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC?x=%20 \t\n",
        // Far longer than any fixed buffer, as query strings can be.
        "https://example.com/?data=" + std::string(5000, 'z'),
        "",
    };
    for (const std::string& url : urls)
    {
        ASSERT_TRUE(OpenURL(url, opener.Program().c_str()));
        const auto arguments = opener.WaitForArguments();
        ASSERT_TRUE(arguments.has_value()) << "the opener did not run for " << url;
        // Splitting at the spaces, tab or newline would give more than one element.
        EXPECT_EQ(*arguments, std::vector<std::string>{url});
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell interpreted the address";
}

TEST(OpenURL, AnOpenerThatCannotStartIsReportedWithItsError)
{
    CapturedOutput output(stdout);
    EXPECT_FALSE(OpenURL("https://example.com/", "/nonexistent/opener"));
    // Error 2 is ENOENT, as the opener's path does not exist.
    EXPECT_EQ(output.Text(), "OpenURL failed with error 2\n");
}
} // namespace
