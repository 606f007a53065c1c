/*
 * Covers loading modules that exist only inside the process: a registered lookup function answers
 * GetProcAddress for its module. The registration changes between steps, so their order matters.
 */
#include "PlatformDependent/Win/ModuleLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int gAnswer = 42;
FARPROC LookupAnswer(const char* name)
{
    return std::strcmp(name, "Answer") == 0 ? static_cast<FARPROC>(&gAnswer) : nullptr;
}
} // namespace

TEST(ModuleLoader, OnlyOfferedModulesLoadAndLoadedOnesOutliveTheirOffer)
{
    EXPECT_EQ(LoadLibraryA("answer.dll"), nullptr);
    RegisterInProcessModule("answer.dll", &LookupAnswer);
    HMODULE module = LoadLibraryA("ANSWER.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "Answer"), &gAnswer);
    EXPECT_EQ(GetProcAddress(module, "Question"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "Answer"), nullptr);

    // A null lookup withdraws the offer, but the module still held loads again under the same
    // handle. Two loads need two frees before the name stops loading.
    RegisterInProcessModule("answer.dll", nullptr);
    HMODULE again = LoadLibraryA("answer.dll");
    EXPECT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(LoadLibraryA("answer.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}
