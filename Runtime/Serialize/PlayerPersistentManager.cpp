/*
 * Gives each distinct path an integer index and turns an index back into its path. A vector holds
 * the paths by index, and a hash map finds the index without regard to ASCII letter case. Both
 * change together under the stream mutex, and no entry is removed here, so an index keeps its
 * meaning.
 */
#include "Runtime/Serialize/PlayerPersistentManager.h"

#include "Runtime/Utilities/StringUtility.h"

#include <cstdint>

PlayerPersistentManager::PlayerPersistentManager(int cacheBlocks) : PersistentManager(cacheBlocks)
{
}

int PlayerPersistentManager::ExternalReferenceToFileIndex(const ExternalReference& reference, bool create)
{
    return PathToFileIndex(reference.pathName, create);
}

std::size_t PlayerPersistentManager::PathHash::operator()(std::string_view path) const
{
    // FNV-1a over the lower-cased bytes.
    std::uint64_t hash = 14695981039346656037ull;
    // Folds case just as PathEqual does: keys that compare equal must hash alike, or a look-up
    // would miss them.
    for (const char c : path)
        hash = (hash ^ std::uint8_t(ToLowerASCII(c))) * 1099511628211ull;
    return std::size_t(hash);
}

bool PlayerPersistentManager::PathEqual::operator()(std::string_view a, std::string_view b) const
{
    return EqualsIgnoringCase(a, b);
}

int PlayerPersistentManager::PathToFileIndex(const std::string& path, bool create)
{
    Mutex::AutoLock lock(GetStreamMutex());
    int index = -1;
    auto found = m_PathToIndex.find(std::string_view(path));
    if (found != m_PathToIndex.end())
    {
        index = found->second;
    }
    else if (create)
    {
        index = static_cast<int>(m_Paths.size());
        m_Paths.push_back(path);
        // The vector keeps the first spelling: after "Data/A", a request for "data/a" finds the
        // same index, whose name stays "Data/A".
        m_PathToIndex.emplace(ToLower(path), index);
    }
    return index;
}

std::string PlayerPersistentManager::FileIndexToPathName(int index)
{
    Mutex::AutoLock lock(GetStreamMutex());
    if (index < 0 || static_cast<std::size_t>(index) >= m_Paths.size())
        return std::string();
    return m_Paths[static_cast<std::size_t>(index)];
}

ExternalReference PlayerPersistentManager::FileIndexToExternalReference(int index)
{
    ExternalReference reference;
    reference.pathName = FileIndexToPathName(index);
    return reference;
}
