/*
 * Gives file tests a real place on disk and helpers to fill and inspect it. A test makes a
 * TemporaryFolder, builds paths below it with operator/, and may hand its path to a
 * BaseFolderScope. Each undoes its work in its destructor, so a scope declared after the folder
 * ends first and restores the old base folder before the tree is removed.
 */
#pragma once
// Real folders for file tests: a fresh folder under /tmp per test, and a scope that
// makes a folder the base folder of relative paths.

#include "PlatformDependent/Win/FilePaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/quarn-files-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_Path = made;
        EXPECT_FALSE(m_Path.empty()) << "mkdtemp failed";
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(std::string_view name) const { return m_Path + "/" + std::string(name); }

private:
    std::string m_Path;
};

class BaseFolderScope
{
public:
    explicit BaseFolderScope(const std::string& folder) : m_Saved(GetBaseFolder()) { SetBaseFolder(folder); }
    ~BaseFolderScope() { SetBaseFolder(m_Saved); }
    BaseFolderScope(const BaseFolderScope&) = delete;
    BaseFolderScope& operator=(const BaseFolderScope&) = delete;

private:
    std::string m_Saved;
};

// Writes the file, creating the folders on its way.
inline void WriteTestFile(const std::string& path, std::string_view contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed ASSERT leaves just this function; the calling test runs on.
    ASSERT_TRUE(stream.good()) << path;
}

inline std::string ReadTestFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path)
{
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}
