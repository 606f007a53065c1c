/*
 * Loads two small shared libraries, one exporting a whole table of four names and one lacking two
 * of them, then checks which functions resolve, what is reported and what a failed load leaves
 * behind. The stubs return their own table index, so calling a resolved pointer proves that it
 * sits in the right slot. Output capture starts before the load, since the reports are written
 * while it runs.
 */
#include "PlatformDependent/Win/MonoFunctionNames.h"
#include "PlatformDependent/Win/RuntimeLibrary.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

namespace
{
// The runtime's table ends in "g_mem_set_vtable" too.
const char* const kTestFunctionNames[] = {"quarn_test_init", "quarn_test_invoke", "quarn_test_cleanup",
                                          "g_mem_set_vtable"};

typedef int (*TestFunction)();
} // namespace

TEST(RuntimeLibrary, CompleteLibraryResolvesEveryNameInOrder)
{
    RuntimeLibrary library;
    CapturedOutput output;
    ASSERT_TRUE(library.Load(COMPLETE_RUNTIME_LIBRARY, kTestFunctionNames));
    EXPECT_EQ(output.Text(), "");
    EXPECT_TRUE(library.IsLoaded());
    for (size_t i = 0; i < std::size(kTestFunctionNames); ++i)
    {
        TestFunction function = reinterpret_cast<TestFunction>(library.GetFunction(i));
        ASSERT_NE(function, nullptr) << kTestFunctionNames[i];
        // A swapped slot shows as a wrong number: "quarn_test_cleanup" is entry 2 and returns 2.
        EXPECT_EQ(function(), int(i)) << kTestFunctionNames[i];
    }
    EXPECT_EQ(library.GetFunction(std::size(kTestFunctionNames)), nullptr);

    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.GetFunction(0), nullptr);
}

TEST(RuntimeLibrary, EveryMissingNameIsReportedAndTheLoadFails)
{
    RuntimeLibrary library;
    CapturedOutput output;
    EXPECT_FALSE(library.Load(INCOMPLETE_RUNTIME_LIBRARY, kTestFunctionNames));
    // Two reports in table order: the lookup goes on past the first missing name.
    EXPECT_EQ(output.Text(), "mono: function quarn_test_invoke not found\n"
                             "mono: function g_mem_set_vtable not found\n");
    EXPECT_FALSE(library.IsLoaded());
    // The names that were found must not stay behind pointing into the freed library.
    EXPECT_EQ(library.GetFunction(0), nullptr);
    // Entry 2 resolves after entry 1 has already failed, so it needs clearing too.
    EXPECT_EQ(library.GetFunction(2), nullptr);
}

TEST(RuntimeLibrary, MissingLibraryFailsToLoad)
{
    RuntimeLibrary library;
    CapturedOutput output;
    EXPECT_FALSE(library.Load("/nonexistent/quarn/mono-1-vc.so", kTestFunctionNames));
    EXPECT_EQ(output.Text(), "mono: failed to load dll\n");
    EXPECT_FALSE(library.IsLoaded());
}

namespace
{
// Outlives a single test, so its user clears it first.
std::string gPrinted;

void RecordPrint(const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    // The bar marks the end of each call, which pins one call per missing name and no trailing
    // newline.
    gPrinted += std::string(line) + "|";
}
} // namespace

TEST(RuntimeLibrary, ReportsGoThroughThePrintFunctionGiven)
{
    gPrinted.clear();
    RuntimeLibrary library;
    CapturedOutput output;
    EXPECT_FALSE(library.Load(INCOMPLETE_RUNTIME_LIBRARY, kTestFunctionNames, RecordPrint));
    EXPECT_EQ(gPrinted, "mono: function quarn_test_invoke not found|mono: function g_mem_set_vtable not found|");
    EXPECT_EQ(output.Text(), "");
}

TEST(MonoFunctionNames, EndWithTheVtableHookAndHoldNoDuplicate)
{
    std::span<const char* const> names = GetMonoFunctionNames();
    // Calling back() on an empty span is undefined, so stop here.
    ASSERT_FALSE(names.empty());
    EXPECT_STREQ(names.back(), "g_mem_set_vtable");
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
}
