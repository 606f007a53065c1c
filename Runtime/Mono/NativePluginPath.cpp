/*
 * Turns the plug-in names that scripts import into paths of .so files, one at a time on request or
 * for the whole folder in advance. A lookup goes from the data folder to its plug-in folder and on
 * to the file, matching names against directory listings at each step. The advance mapping sends
 * each name through the same finder, so both ways agree on the file. The data folder must be set
 * first, because without it names come back unchanged and nothing is mapped.
 */
#include "Runtime/Mono/NativePluginPath.h"

#include "PlatformDependent/Win/DirectoryOperations.h"
#include "PlatformDependent/Win/PathCaseLookup.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace
{
constexpr const char* kPluginFolderName = "Plugins";
constexpr const char* kPluginPrefix = "lib";
constexpr const char* kPluginSuffix = ".so";
// A mapped name with this prefix matches imports whatever their letter case.
constexpr const char* kAnyCaseMapPrefix = "i:";

std::string gDataFolder;
std::string gFoundPath;

// stat follows symbolic links, so a link to a library counts, while a folder named like one does
// not.
bool IsRegularFile(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entry of the folder with the name, letter case ignored; an entry named exactly so
// wins, then the first in byte order. Empty when there is none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name)
{
    // The listing is expected to hold entries with the folder's path in front, as the lookup of
    // the joined path below shows.
    std::set<std::string> entries;
    if (!ListDirectory(folder, entries))
        return "";
    // back() needs a folder that is not empty, which both callers check beforehand.
    const std::string exact = (folder.back() == '/' ? folder : folder + '/') + name;
    if (entries.count(exact) != 0)
        return exact;
    // The set's byte order makes the choice repeatable. For "libfoo.so" with only "Libfoo.so" and
    // "libFoo.so" present, "Libfoo.so" wins, as 'L' sorts before 'l'.
    for (const std::string& entry : entries)
    {
        if (NamesEqualIgnoringCase(FileNameOf(entry), name))
            return entry;
    }
    return "";
}

std::string PluginFolder()
{
    return gDataFolder.empty() ? "" : FindEntryIgnoringCase(gDataFolder, kPluginFolderName);
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    // The text must be longer than the suffix, so a file named just ".so" gives no empty plug-in
    // name. The prefix test below does the same for a stem that is just "lib".
    return text.size() > suffix.size() &&
           NamesEqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() > prefix.size() && NamesEqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}
} // namespace

void SetNativePluginDataFolder(const std::string& dataFolder)
{
    gDataFolder = dataFolder;
}

const char* GetNativePluginPath(const char* name)
{
    gFoundPath = name != nullptr ? name : "";
    const std::string folder = PluginFolder();
    if (folder.empty() || gFoundPath.empty())
        return gFoundPath.c_str();
    // "foo" tries "libfoo.so", then "foo.so". "libfoo" tries "liblibfoo.so", then "libfoo.so", so
    // an import that spells out the prefix works too.
    for (const std::string& fileName :
         {std::string(kPluginPrefix) + gFoundPath + kPluginSuffix, gFoundPath + kPluginSuffix})
    {
        const std::string path = FindEntryIgnoringCase(folder, fileName);
        // A folder that matches the name is passed over, and the next candidate still gets its
        // turn.
        if (!path.empty() && IsRegularFile(path))
        {
            gFoundPath = path;
            break;
        }
    }
    return gFoundPath.c_str();
}

std::vector<std::string> FindNativePluginNames(const std::string& pluginFolder)
{
    std::set<std::string> entries;
    std::set<std::string> names;
    if (pluginFolder.empty() || !ListDirectory(pluginFolder, entries))
        return {};
    for (const std::string& entry : entries)
    {
        const std::string fileName = FileNameOf(entry);
        if (!EndsWithIgnoringCase(fileName, kPluginSuffix) || !IsRegularFile(entry))
            continue;
        // Cut by length, since the suffix may be in another case: "Foo.SO" gives "Foo".
        const std::string stem = fileName.substr(0, fileName.size() - std::char_traits<char>::length(kPluginSuffix));
        names.insert(stem);
        if (StartsWithIgnoringCase(stem, kPluginPrefix))
            names.insert(stem.substr(std::char_traits<char>::length(kPluginPrefix)));
    }
    // The set removes only identical spellings. Of "Foo" and "foo" the first in byte order, "Foo",
    // is kept, which is enough for a mapping that ignores case.
    std::vector<std::string> unique;
    for (const std::string& name : names)
    {
        const bool seen = std::any_of(unique.begin(), unique.end(),
                                      [&](const std::string& kept) { return NamesEqualIgnoringCase(kept, name); });
        if (!seen)
            unique.push_back(name);
    }
    return unique;
}

void MapNativePlugins()
{
    // Without this runtime function nothing is mapped, and names are left to the finder.
    if (mono_dllmap_insert == nullptr)
        return;
    for (const std::string& name : FindNativePluginNames(PluginFolder()))
    {
        // The finder decides between "lib<name>.so" and "<name>.so" when both are there.
        const std::string path = GetNativePluginPath(name.c_str());
        // The null assembly makes the mapping apply to imports from every assembly, and the null
        // function names make it cover the whole library.
        mono_dllmap_insert(nullptr, (kAnyCaseMapPrefix + name).c_str(), nullptr, path.c_str(), nullptr);
    }
}
