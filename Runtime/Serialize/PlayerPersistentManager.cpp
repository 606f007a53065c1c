#include "Runtime/Serialize/PlayerPersistentManager.h"

#include "Runtime/Utilities/StringUtility.h"

PlayerPersistentManager::PlayerPersistentManager(int cacheBlocks) : PersistentManager(cacheBlocks)
{
}

int PlayerPersistentManager::ExternalReferenceToFileIndex(const ExternalReference& reference, bool create)
{
    return PathToFileIndex(reference.pathName, create);
}

int PlayerPersistentManager::PathToFileIndex(const std::string& path, bool create)
{
    Mutex::AutoLock lock(GetStreamMutex());
    const std::string key = ToLower(path);
    int index = -1;
    auto found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
    {
        index = found->second;
    }
    else if (create)
    {
        index = static_cast<int>(m_Paths.size());
        m_Paths.push_back(path);
        m_PathToIndex.emplace(key, index);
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
