/*
 * Answers which data file and name belong to a level index, and which engine version the data
 * carries. Loading fills the level paths and version string, then AwakeAfterLoad derives the file
 * list and version number from them. Lookups by name go through the index, so both routes share
 * the same range checks.
 */
#include "Runtime/Misc/Behaviours/BuildSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/PathUtility.h"
#include "Runtime/Utilities/StringUtility.h"

IMPLEMENT_OBJECT_CLASS(BuildSettings)
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

namespace
{

const char* const kDefaultVersion = "1.6.0";
} // namespace

BuildSettings::BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Version(kDefaultVersion), m_VersionNumber(0)
{
    // Gives the default version its matching number before any data is loaded.
    m_VersionNumber = VersionStringToNumber(m_Version);
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateDerivedValues();
}

void BuildSettings::UpdateDerivedValues()
{
    // A build without levels still starts with the scene that "mainData" holds.
    if (levels.empty())
        levels.emplace_back();
    // Must follow the empty check, since element 0 is written unconditionally. Three levels yield
    // "mainData", "level0" and "level1".
    m_LevelFiles.resize(levels.size());
    m_LevelFiles[0] = "mainData";
    for (std::size_t i = 1; i < levels.size(); ++i)
        m_LevelFiles[i] = FormatString("level%d", static_cast<int>(i - 1));
    m_VersionNumber = VersionStringToNumber(m_Version);
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return std::string();
    return StripFileExtension(GetFileNamePart(levels[static_cast<std::size_t>(index)]));
}

std::string BuildSettings::GetLevelFile(int index) const
{
    // Checks the derived list rather than levels, so the result is empty until UpdateDerivedValues
    // has run.
    if (index < 0 || index >= static_cast<int>(m_LevelFiles.size()))
        return std::string();
    return m_LevelFiles[static_cast<std::size_t>(index)];
}

int BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    for (int i = 0; i < GetLevelCount(); ++i)
    {
        // With duplicate names the lowest index wins.
        if (CompareStringIgnoreCase(GetLevelName(i).c_str(), name.c_str()) == 0)
            return i;
    }
    return -1;
}

std::string BuildSettings::GetLevelFileByName(const std::string& name) const
{
    // An unknown name gives -1, which GetLevelFile turns into an empty string.
    return GetLevelFile(GetLevelIndexByName(name));
}

BuildSettings* GetBuildSettings()
{
    // The cast is unchecked, so this slot must hold a BuildSettings or null.
    return static_cast<BuildSettings*>(GetManagerFromContext(ManagerContext::kBuildSettings));
}
