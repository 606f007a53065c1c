#include "Runtime/Mono/NativePluginPath.h"

#include "Tests/Runtime/Mono/MonoTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// A data folder whose plug-in folder holds the given files; the finder looks there while
// the object lives.
class PluginDataFolder
{
public:
    PluginDataFolder(const std::string& pluginFolderName, const std::vector<std::string>& files)
    {
        std::filesystem::create_directories(m_Data.File(pluginFolderName));
        for (const std::string& file : files)
            WriteFileBytes(m_Data.File(pluginFolderName + "/" + file), "");
        SetNativePluginDataFolder(m_Data.Path());
    }
    ~PluginDataFolder() { SetNativePluginDataFolder(""); }

    std::string Plugin(const std::string& relativePath) const { return m_Data.File(relativePath); }

private:
    ScratchFolder m_Data;
};

TEST(NativePluginPath, ANameIsTheLibraryPrefixedFileFirstThenThePlainOneLetterCaseIgnored)
{
    PluginDataFolder data("plugins", {"libGreeter.so", "Greeter.so", "plain.SO", "libOnly.so", "notes.txt"});
    struct Case
    {
        const char* name;
        std::string found;
    };
    const Case cases[] = {
        {"Greeter", data.Plugin("plugins/libGreeter.so")},
        {"GREETER", data.Plugin("plugins/libGreeter.so")},
        {"Plain", data.Plugin("plugins/plain.SO")},
        {"only", data.Plugin("plugins/libOnly.so")},
        {"libOnly", data.Plugin("plugins/libOnly.so")},
        {"notes", "notes"},
        {"Missing", "Missing"},
        {"", ""},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(GetNativePluginPath(entry.name), entry.found) << entry.name;
}

TEST(NativePluginPath, WithoutAPluginFolderEveryNameStaysAsItIs)
{
    ScratchFolder data;
    SetNativePluginDataFolder(data.Path());
    EXPECT_STREQ(GetNativePluginPath("Greeter"), "Greeter");
    SetNativePluginDataFolder("");
    EXPECT_STREQ(GetNativePluginPath("Greeter"), "Greeter");
}

// Each file gives the names a script may import it by; names that differ only in letter
// case are one, and files that are no shared libraries give none.
TEST(NativePluginPath, PluginNamesComeFromTheFolder)
{
    PluginDataFolder data("Plugins", {"libGreeter.so", "greeter.so", "Plain.so", "Managed.dll", "lib.so"});
    EXPECT_EQ(FindNativePluginNames(data.Plugin("Plugins")),
              (std::vector<std::string>{"Greeter", "Plain", "lib", "libGreeter"}));
    EXPECT_TRUE(FindNativePluginNames(data.Plugin("NoSuchFolder")).empty());
    EXPECT_TRUE(FindNativePluginNames("").empty());
}
} // namespace
