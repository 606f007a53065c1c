#pragma once
// The game's native plug-ins: shared libraries in the data folder's "Plugins" folder that
// scripts import by name. A script's import "name" is the file "lib<name>.so", else
// "<name>.so", letter case ignored as for every file of the data folder.

#include <string>
#include <vector>

// The data folder whose "Plugins" folder holds the plug-ins; LoadMono sets it.
void SetNativePluginDataFolder(const std::string& dataFolder);

// The runtime's plug-in finder: the path of the plug-in file for the name when the
// "Plugins" folder has one, else the name unchanged. The text stays valid until the next
// call.
const char* GetNativePluginPath(const char* name);

// The names scripts may import the folder's plug-ins by: a file "lib<name>.so" gives
// "<name>" and "lib<name>", a file "<name>.so" gives "<name>" (suffix case ignored); in
// byte order, each once.
std::vector<std::string> FindNativePluginNames(const std::string& pluginFolder);

// Maps every name of the "Plugins" folder's plug-ins to its path in the runtime, whatever
// the case of an import's name. Mono 6.8 consults the plug-in finder only after its own
// search of the system's folders; the mapping puts the game's plug-ins first. Call once
// the runtime has started.
void MapNativePlugins();
