/*
 * Edits and splits paths as plain text, without asking the file system. The functions that split
 * look for "/" alone, so a path with backslashes has to pass through ConvertToForwardSlashes
 * first, or its folders are not seen.
 */
#include "Runtime/Utilities/PathUtility.h"

#include "Runtime/Utilities/StringUtility.h"

void ConvertToForwardSlashes(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

std::string AppendWithSeparator(std::string_view name, std::string_view extension)
{
    std::string result(name);
    if (!extension.empty())
    {
        result += '.';
        result += extension;
    }
    return result;
}

std::string JoinPaths(std::string_view first, std::string_view second)
{
    return JoinPathsWithSeparator(first, second, '/');
}

std::string JoinPathsWithSeparator(std::string_view first, std::string_view second, char separator)
{
    if (first.empty())
        return std::string(second);
    if (second.empty())
        return std::string(first);

    const bool firstEnds = first.back() == separator;
    const bool secondStarts = second.front() == separator;
    std::string result;
    result.reserve(first.size() + second.size() + 1);
    result.append(first);
    // With "a/" and "/b" one of the two separators is dropped, giving "a/b"; a doubled one inside
    // a part stays, so "a//" and "/b" give "a//b".
    if (firstEnds && secondStarts)
        result.append(second.substr(1));
    else
    {
        if (!firstEnds && !secondStarts)
            result += separator;
        result.append(second);
    }
    return result;
}

std::string StripFileExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // In "a.b/c" the dot is at 1 and the slash at 3, so the dot belongs to a folder and the path
    // stays whole.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string GetDirectoryPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string();
    // The slash itself is left out, so "/a" gives an empty text, just as "a" does.
    return std::string(path.substr(0, slash));
}

std::string GetFileNamePart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

bool PathStartsWithFolderIgnoreCase(std::string_view path, std::string_view folder)
{
    if (folder.size() > path.size())
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (ToLowerASCII(path[i]) != ToLowerASCII(folder[i]))
            return false;
    // The folder "data" matches "Data/x" but not "database", where the byte after the match is
    // "b".
    return folder.empty() || folder.size() == path.size() || path[folder.size()] == '/';
}
