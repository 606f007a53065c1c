/*
 * Exercises a library that is opened on request and turns a fixed list of names into functions
 * reached by index. One test sends four threads into the first load, the other tries a missing
 * file and a library lacking one name, and both use a recorder to check what was logged.
 */
#include "PlatformDependent/Win/OnDemandLibrary.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The order matters: GetFunction takes an index into this list, and each function is expected to
// return its own index, so quarn_test_invoke must answer 1.
const char* const kOnDemandTestNames[] = {"quarn_test_init", "quarn_test_invoke", "quarn_test_cleanup"};
typedef int (*OnDemandTestFunction)();
} // namespace

TEST(OnDemandLibrary, TheFirstLoadFromAnyThreadResolvesEveryNameOnce)
{
    OnDemandLibrary library(COMPLETE_RUNTIME_LIBRARY, kOnDemandTestNames);
    EXPECT_EQ(library.GetFunction(0), nullptr);
    ReportRecorder log;
    std::vector<std::thread> threads;
    // Chars, because std::vector<bool> packs elements into shared bits and threads writing
    // different elements would race.
    std::vector<char> loaded(4, 0);
    for (std::size_t i = 0; i < loaded.size(); ++i)
        threads.emplace_back([&library, &loaded, i] { loaded[i] = library.Load(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded, std::vector<char>(4, 1));
    EXPECT_TRUE(log.Get().empty());
    for (std::size_t i = 0; i < std::size(kOnDemandTestNames); ++i)
    {
        OnDemandTestFunction function = reinterpret_cast<OnDemandTestFunction>(library.GetFunction(i));
        ASSERT_NE(function, nullptr) << kOnDemandTestNames[i];
        EXPECT_EQ(function(), int(i)) << kOnDemandTestNames[i];
    }
    EXPECT_EQ(library.GetFunction(std::size(kOnDemandTestNames)), nullptr);
}

// A library that cannot be had is logged once, with the reason, and every load answers false.
TEST(OnDemandLibrary, AMissingLibraryOrNameFailsEveryLoadAndIsLoggedOnce)
{
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"/nonexistent/quarn/libmissing.so.1", "Could not load the library /nonexistent/quarn/libmissing.so.1: "},
        {INCOMPLETE_RUNTIME_LIBRARY, "The library " INCOMPLETE_RUNTIME_LIBRARY " lacks quarn_test_invoke"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        OnDemandLibrary library(c.file, kOnDemandTestNames);
        ReportRecorder log;
        EXPECT_FALSE(library.Load());
        EXPECT_FALSE(library.Load());
        ASSERT_EQ(log.Get().size(), 1u);
        EXPECT_TRUE(log.Get()[0].message.starts_with(c.message)) << log.Get()[0].message;
        // Loading is all or nothing: index 0 stays null although the name reported missing is at
        // index 1.
        EXPECT_EQ(library.GetFunction(0), nullptr);
    }
}
