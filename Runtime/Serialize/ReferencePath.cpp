/*
 * Walks the names of a path, counting folder depth, and refuses the path once the count falls
 * below zero.
 */
#include "Runtime/Serialize/ReferencePath.h"

#include "PlatformDependent/Win/FilePaths.h"

bool ReferencePathStaysInDataFolder(const std::string& path)
{
    if (IsAbsolutePath(path))
        return false;
    int depth = 0;
    std::size_t begin = 0;
    while (begin <= path.size())
    {
        std::size_t end = path.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view name(path.data() + begin, end - begin);
        if (name == "..")
        {
            // Tested at each step, not at the end: "a/../../b" counts 1, 0, -1 and fails, though b
            // would bring it back to 0.
            if (--depth < 0)
                return false;
        }
        else if (!name.empty() && name != ".")
        {
            ++depth;
        }
        begin = end + 1;
    }
    return true;
}
