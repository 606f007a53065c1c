#pragma once
// Where the game's data lies: beside the executable, in a folder named after it.

#include <string>

// The data folder of an executable: its path without extension followed by "_Data" when
// that folder holds a regular file "mainData"; else the folder "Data" beside the
// executable when it holds one; else empty. A directory named "mainData" does not count.
std::string FindDataFolder(const std::string& executablePath);

// The executable's file name without its extension ("Game" for "/games/Game.x86_64").
std::string ExecutableBaseName(const std::string& executablePath);

// FindDataFolder of the running executable, worked out on the first call and kept for
// the whole run.
const std::string& GetAppDataPath();
