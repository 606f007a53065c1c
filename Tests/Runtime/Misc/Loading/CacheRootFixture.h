#pragma once
// A fresh scratch folder for each test of the download cache, with an empty cache root
// "root" (readable by the user only) inside it; the scratch folder goes with everything in
// it at the end.

#include "PlatformDependent/Win/DirectoryOperations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <sys/stat.h>

class CacheRootTest : public ::testing::Test
{
protected:
    // `pattern`: the scratch folder's mkdtemp pattern, ending in XXXXXX.
    explicit CacheRootTest(std::string pattern) : m_Pattern(std::move(pattern)) {}

    void SetUp() override
    {
        const char* made = mkdtemp(m_Pattern.data());
        ASSERT_NE(made, nullptr);
        m_Scratch = made;
        m_Root = m_Scratch + "/root";
        mkdir(m_Root.c_str(), 0700);
    }
    void TearDown() override { DeleteFileOrDirectory(m_Scratch); }

    std::string m_Scratch;
    std::string m_Root;

private:
    std::string m_Pattern;
};
