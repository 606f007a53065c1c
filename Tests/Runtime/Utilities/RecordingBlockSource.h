#pragma once
// A block source for tests that hands out heap blocks and records which blocks are out
// and with what size, so that a test can tell which source a pool took a block from and
// that every block came back with the size it was made with.

#include "Runtime/Utilities/BlockSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

struct RecordingBlockSource
{
    static std::map<void*, std::size_t>& Out()
    {
        static std::map<void*, std::size_t> out;
        return out;
    }
    static int& Made()
    {
        static int made = 0;
        return made;
    }
    static void* Allocate(std::size_t bytes)
    {
        void* block = std::malloc(bytes);
        Out()[block] = bytes;
        ++Made();
        return block;
    }
    static void Release(void* block, std::size_t bytes)
    {
        auto out = Out().find(block);
        ASSERT_NE(out, Out().end()) << "a block this source never made came back";
        EXPECT_EQ(out->second, bytes);
        Out().erase(out);
        std::free(block);
    }
    static const BlockSource& Source()
    {
        static const BlockSource source{Allocate, Release};
        return source;
    }
    // Starts a test with nothing out.
    static void Clear()
    {
        Out().clear();
        Made() = 0;
    }
};
