#pragma once
// The player's persistent manager: the persistent manager with a table of path names,
// indexed in the order the paths were first given and found without letter case.

#include "Runtime/Serialize/PersistentManager.h"

#include <cstddef>
#include <string>
#include <string_view>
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
    // Paths hashed and compared without ASCII letter case, so a look-up makes no lower-cased
    // copy of the path (a bundle's files are looked up several times each as they open).
    struct PathHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const;
    };
    struct PathEqual
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    // Lower-cased path -> index.
    std::unordered_map<std::string, int, PathHash, PathEqual> m_PathToIndex;
    std::vector<std::string> m_Paths;
};
