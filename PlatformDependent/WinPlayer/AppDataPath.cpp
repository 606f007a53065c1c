/*
 * Finds the data folder by testing two candidates next to the executable for a mainData file, the
 * folder named after the executable first.
 */
#include "PlatformDependent/WinPlayer/AppDataPath.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/Utilities/PathUtility.h"

namespace
{
bool HoldsMainData(const std::string& folder)
{
    return IsExistingFile(JoinPaths(folder, "mainData"));
}
} // namespace

std::string FindDataFolder(const std::string& executablePath)
{
    if (executablePath.empty())
        return std::string();
    // "/games/Game.x86_64" gives "/games/Game_Data".
    const std::string besideByName = StripFileExtension(executablePath) + "_Data";
    if (HoldsMainData(besideByName))
        return besideByName;
    const std::string plain = JoinPaths(GetDirectoryPart(executablePath), "Data");
    if (HoldsMainData(plain))
        return plain;
    return std::string();
}

std::string ExecutableBaseName(const std::string& executablePath)
{
    return StripFileExtension(GetFileNamePart(executablePath));
}

const std::string& GetAppDataPath()
{
    // An empty result is kept as well, so a folder that appears later goes unnoticed.
    static const std::string dataFolder = FindDataFolder(GetModulePath());
    return dataFolder;
}
