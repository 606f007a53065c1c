#pragma once
// The game's levels in build order and the engine version its data was made with. Level
// index n is read from "mainData" for n = 0 and from "level<n-1>" otherwise.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>
#include <string>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, 141)
    DECLARE_OBJECT_SERIALIZE()

public:
    BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BuildSettings() override;

    // Derives the level files and the version number from the fields read.
    void AwakeAfterLoad(AwakeMode mode) override;

    int GetLevelCount() const { return static_cast<int>(levels.size()); }
    // The level's scene path without folders and extension; empty out of range.
    std::string GetLevelName(int index) const;
    // The data file that holds the level; empty out of range.
    std::string GetLevelFile(int index) const;
    // The first level whose name equals `name` ignoring ASCII case; -1 when none.
    int GetLevelIndexByName(const std::string& name) const;
    std::string GetLevelFileByName(const std::string& name) const;

    // VersionStringToNumber of m_Version, for data-version dependent behaviour.
    std::uint32_t GetVersionNumber() const { return m_VersionNumber; }

    // Whether the player is a build for debugging. The stored settings do not hold it, so
    // a player reads as a release build unless the build marks it.
    bool IsDebugBuild() const { return m_IsDebugBuild; }
    void SetDebugBuild(bool debugBuild) { m_IsDebugBuild = debugBuild; }

    // Scene paths of the levels, in build order.
    std::vector<std::string> levels;
    // The engine version the data was built with.
    std::string m_Version;

private:
    void UpdateDerivedValues();

    std::vector<std::string> m_LevelFiles;
    std::uint32_t m_VersionNumber;
    bool m_IsDebugBuild = false;
};

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(levels, "levels");
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
}

// The manager of its slot; null before the global managers are loaded.
BuildSettings* GetBuildSettings();
