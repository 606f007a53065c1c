/*
 * Finds the on-disk spelling of a path below the base folder when its letters differ in case.
 * ResolvePathCase splits the rest of the path into names, and MatchNames walks them down the tree,
 * backing out of a folder that holds no match for what follows. Names are compared after FoldCase,
 * as in NamesEqualIgnoringCase. No listing is cached, so a name not found as written costs a read
 * of its folder.
 */
#include "PlatformDependent/Win/PathCaseLookup.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/Utf8.h"

#include <algorithm>
#include <dirent.h>
#include <locale.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <wctype.h>

namespace
{
// Malformed bytes fold into the lone-surrogate range, which no well-formed character
// occupies, so they match only themselves.
constexpr char32_t kMalformedByteBase = 0xDC00;

// Made once and kept. Where the system lacks this locale it is null, and FoldCase then maps only a
// to z.
locale_t CaseMappingLocale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

std::u32string FoldCase(std::string_view name)
{
    const locale_t locale = CaseMappingLocale();
    std::u32string folded;
    folded.reserve(name.size());
    for (std::size_t index = 0; index < name.size();)
    {
        char32_t codePoint;
        bool valid;
        const std::size_t length = DecodeUtf8Character(name, index, codePoint, valid);
        if (!valid)
        {
            for (std::size_t i = 0; i < length; ++i)
                folded += kMalformedByteBase + static_cast<unsigned char>(name[index + i]);
        }
        else if (locale != static_cast<locale_t>(0))
            folded += static_cast<char32_t>(towupper_l(static_cast<wint_t>(codePoint), locale));
        else
            folded += (codePoint >= 'a' && codePoint <= 'z') ? codePoint - 'a' + 'A' : codePoint;
        index += length;
    }
    return folded;
}

std::string JoinName(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(name);
    return path;
}

// Uses lstat, so a link counts as existing even when its target is gone.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Uses stat, so a link to a folder can be walked through like a folder.
bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Entries of the folder other than `name` itself that equal it ignoring case, in byte order.
std::vector<std::string> CaseVariants(const std::string& folder, std::string_view name)
{
    std::vector<std::string> variants;
    // A folder that cannot be opened gives no variants, just like one without a match.
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return variants;
    const std::u32string wanted = FoldCase(name);
    while (const dirent* entry = readdir(directory))
    {
        const std::string_view entryName(entry->d_name);
        if (entryName != name && entryName != "." && entryName != ".." && FoldCase(entryName) == wanted)
            variants.emplace_back(entryName);
    }
    closedir(directory);
    std::sort(variants.begin(), variants.end());
    return variants;
}

// Depth-first search for names[index] onwards, with `folder` as the path matched so far. With both
// Data and data on disk, Data/x.txt is sought in Data first; when that holds no match, the inner
// call returns nothing and data is tried.
std::optional<std::string> MatchNames(const std::string& folder, const std::vector<std::string_view>& names,
                                      std::size_t index)
{
    if (index == names.size())
        return folder;
    const std::string_view name = names[index];
    const bool last = index + 1 == names.size();
    // These are joined without a lookup. An empty name comes from a doubled or trailing slash.
    if (name.empty() || name == "." || name == "..")
        return MatchNames(JoinName(folder, name), names, index + 1);

    auto tryCandidate = [&](const std::string& path) -> std::optional<std::string> {
        if (last)
            return path;
        if (!IsDirectory(path))
            return std::nullopt;
        return MatchNames(path, names, index + 1);
    };

    const std::string exact = JoinName(folder, name);
    if (Exists(exact))
        if (std::optional<std::string> found = tryCandidate(exact))
            return found;
    // Reached only when the exact spelling is absent or leads nowhere, so a correctly written name
    // needs no folder listing.
    for (const std::string& variant : CaseVariants(folder, name))
        if (std::optional<std::string> found = tryCandidate(JoinName(folder, variant)))
            return found;
    return std::nullopt;
}

// The views point into the caller's characters, which must outlive them. "a//b" gives "a", "" and
// "b".
std::vector<std::string_view> SplitNames(std::string_view text)
{
    std::vector<std::string_view> names;
    for (;;)
    {
        const std::size_t slash = text.find('/');
        names.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos)
            return names;
        text.remove_prefix(slash + 1);
    }
}
} // namespace

bool NamesEqualIgnoringCase(const std::string& first, const std::string& second)
{
    return first == second || FoldCase(first) == FoldCase(second);
}

std::string ResolvePathCase(const std::string& path)
{
    const std::string& base = GetBaseFolder();
    if (base.empty() || path.size() <= base.size() || path.compare(0, base.size(), base) != 0)
        return path;
    std::size_t restStart = base.size();
    if (base.back() != '/')
    {
        // Keeps out a neighbour sharing the prefix: with base /g, the path /gx/a has an x here.
        // The size check above makes this index valid.
        if (path[restStart] != '/')
            return path;
        ++restStart;
    }
    if (Exists(path))
        return path;

    std::vector<std::string_view> names = SplitNames(std::string_view(path).substr(restStart));
    if (std::optional<std::string> found = MatchNames(base, names, 0))
        return *found;
    if (names.size() > 1)
    {
        // For /g/Data/new.txt with only /g/data on disk, the first search fails at new.txt; this
        // one matches Data alone and gives /g/data/new.txt.
        const std::string_view last = names.back();
        names.pop_back();
        std::optional<std::string> folder = MatchNames(base, names, 0);
        if (folder && IsDirectory(*folder))
            return JoinName(*folder, last);
    }
    return path;
}
