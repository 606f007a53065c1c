/*
 * Exercises the script runtime's functions as the engine calls them: string copies, forced
 * collections next to uncollectable memory, and the creation and unloading of a domain.
 */
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(MonoShim, CopiesStringsThatTheRuntimeFrees)
{
    char* copy = g_strdup("quarn");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "quarn");
    g_free(copy);
    // A null string gives null and not an empty copy.
    EXPECT_EQ(g_strdup(nullptr), nullptr);
}

// Collections started by the engine stop the world from a thread that is outside the
// runtime; the shim's correction makes that legal.
TEST(MonoShim, CollectionsAndUncollectableMemoryWorkFromEngineCode)
{
    mono_gc_collect(mono_gc_max_generation());
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i)
    {
        void* block = GC_malloc_uncollectable(1 << 20);
        ASSERT_NE(block, nullptr);
        // Each block is filled with its own number, so memory that the collection wrongly reused
        // would show a foreign byte below.
        std::memset(block, i, 1 << 20);
        blocks.push_back(block);
    }
    mono_gc_collect(mono_gc_max_generation());
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[12345], static_cast<unsigned char>(i));
        GC_free(blocks[i]);
    }
}

TEST(MonoShim, DomainBridgesCreateAndUnloadADomain)
{
    MonoDomain* current = mono_domain_get();
    MonoDomain* created = ves_icall_System_AppDomain_createDomain(mono_string_new_wrapper("Bridged Domain"), nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created, current);
    EXPECT_NE(created, mono_get_root_domain());
    // Creating a domain does not enter it, so the thread never has to leave it before the unload,
    // which takes the domain's ID.
    EXPECT_EQ(mono_domain_get(), current);
    ves_icall_System_AppDomain_InternalUnload(mono_domain_get_id(created));
    EXPECT_EQ(mono_domain_get(), current);
}
