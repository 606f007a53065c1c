#pragma once
// The engine's start-up in two steps (before and after the graphics device exists), the
// global managers loaded from the main data file into the manager table, the scene loads
// (from a file on the main thread, finished after the loading thread read it, additive),
// the closing of the current scene, and the shutdown that deletes every object in a fixed
// order. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

// Flags of CountLeadingManagerObjects: which managers extend the leading run.
enum LeadingManagerFlags
{
    kLeadingLevelManagers = 1,
    kLeadingGlobalManagers = 2,
};

// Each runs its steps once; a repeated call answers true at once.
bool InitializeEngineNoGraphics();
bool InitializeEngineGraphics();

// Slots 0, 1, 11, 6 and 13 (file ID = slot + 1). Empty on success, else
// "Could not preload global game manager #<slot>"; the slots loaded before stay filled.
std::string PreloadGlobalManagers(const std::string& path);
// Slots 0 to 16, with default managers for the ones the file lacks; then the check of
// every slot, the loading thread's start and the reservation of instance IDs. Empty on
// success, else the error text.
std::string PlayerLoadGlobalManagers(const std::string& path);
// Refills every slot from the live managers: a slot holds the one manager derived from its
// class. The verdict names the global slots with none (" Missing ") or several
// (" Too many instances of "); empty when all are sound.
std::string VerifyGlobalManagers();
// Destroys every manager that no slot holds.
void RemoveDuplicateGameManagers();
// Rebuilds the whole manager table for the scene file: the file's leading managers and the
// live ones, defaults for the rest.
void ResetLevelManagers(const std::string& path);

// Reads the scene file on the main thread. instanceIDs receives the file's objects in
// ascending ID; all but the global managers stop belonging to the file.
void LoadScene(const std::string& path, std::vector<std::int32_t>& instanceIDs, bool unloadUnusedAssets);
// The main-thread part of a level read by the loading thread, which holds the preload
// manager's integration lock meanwhile.
void LoadSceneFromThread(const std::string& path);
// Adds the scene's objects, without its level managers, to the current scene.
void LoadSceneAdditive(const std::string& path);
// Destroys the current scene's objects and level managers; objects of data files and
// those with hide flag 4 stay.
void CloseScene();
// The length of the run of manager objects at the start of the path IDs (flags from
// LeadingManagerFlags); 0 when the file does not open.
int CountLeadingManagerObjects(const std::string& path, const std::vector<std::int32_t>& pathIDs, int flags);

// Shutdown, once: every object, then the engine's global services.
void CleanupEngine();
// Deletes the objects outright, in a fixed order: game objects, caches, other objects,
// the managers of slots 25 down to 1, the rest (the player settings last).
void DestroyAllObjects(bool keepHideFlagObjects);

// Tests and fuzz targets only: lets the start without graphics run again. The start with
// graphics stays done, since its services (the job scheduler, the built-in resources) live
// for the whole process.
void ResetEngineInitializationForTests();
