#pragma once
// The player's persistent manager: the persistent manager with a table of path names,
// indexed in the order the paths were first given and found without letter case.

#include "Runtime/Serialize/PersistentManager.h"

#include <string>
#include <unordered_map>
#include <vector>

class PlayerPersistentManager : public PersistentManager
{
public:
    // The player keeps 2 cached blocks per open file.
    static constexpr int kPlayerCacheBlocks = 2;

    explicit PlayerPersistentManager(int cacheBlocks = kPlayerCacheBlocks);

    int ExternalReferenceToFileIndex(const ExternalReference& reference, bool create) override;
    int PathToFileIndex(const std::string& path, bool create) override;
    std::string FileIndexToPathName(int index) override;
    ExternalReference FileIndexToExternalReference(int index) override;

private:
    // Lower-cased path -> index.
    std::unordered_map<std::string, int> m_PathToIndex;
    std::vector<std::string> m_Paths;
};
