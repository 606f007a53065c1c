#pragma once
// Level changes in the player. Scripts ask for a level by build index or by name; the
// request waits for the start of the next frame, where the player loop carries it out.
// A normal load keeps the objects marked to survive level loads (with everything they
// reference), closes the current scene, loads the new one, reactivates the kept game
// objects and sends "OnLevelWasLoaded" with the level's index. An additive load only adds
// the level's objects. Level n's file is "mainData" for n = 0 and "level<n-1>" after
// that; a level that came through a web stream is known as "BuildPlayer-<name>".
// Main thread only.

#include <cstdint>
#include <set>
#include <string>

class AsyncOperation;
class Object;

class LevelLoadRequest
{
public:
    // Replaces a pending request when the index's level file is in the data folder;
    // otherwise logs that the level is not in the build settings and changes nothing.
    void RequestByIndex(int index, bool additive);
    // The level whose name matches without regard to case, or the open stream of that
    // name; logs like RequestByIndex when there is neither.
    void RequestByName(const std::string& name, bool additive);
    // The frame-start step (while the world plays): carries out the pending request.
    void Process();
    // The files a background load reads for the level of that name: the stream's when
    // one is open (index -1), else the level file and "sharedassets<index>.assets".
    // False, with both paths empty, for an unknown name.
    bool GetLevelPaths(const std::string& name, std::string& levelPath, std::string& sharedAssetsPath,
                       int& index) const;

    bool IsPending() const { return m_RequestedIndex != -1 || !m_RequestedPath.empty(); }
    int GetRequestedIndex() const { return m_RequestedIndex; }
    const std::string& GetRequestedPath() const { return m_RequestedPath; }
    bool IsRequestAdditive() const { return m_Additive; }

    int GetLoadedLevelIndex() const { return m_LoadedLevelIndex; }
    void SetLoadedLevelIndex(int index) { m_LoadedLevelIndex = index; }

    // Objects marked to survive level loads, by instance ID; never emptied by a level
    // change (IDs of objects destroyed later simply no longer resolve).
    std::set<std::int32_t>& GetKeptObjects() { return m_KeptObjects; }

    // No request, nothing kept, level 0 loaded.
    void Reset();

private:
    int m_RequestedIndex = -1;
    std::string m_RequestedPath;
    bool m_Additive = false;
    int m_LoadedLevelIndex = 0;
    std::set<std::int32_t> m_KeptObjects;
};

LevelLoadRequest& GetLevelLoadRequest();

// The script entries of a level change.
void LoadLevelByIndex(int index, bool additive);
void LoadLevelByName(const std::string& name, bool additive);
// Queues the level's background load on the loading thread; the level change finishes in
// the frame the loading thread hands it over. Null, with the build-settings error logged,
// for an unknown name; otherwise the operation with the caller's reference.
AsyncOperation* LoadLevelAsyncByName(const std::string& name, bool additive);

// The non-additive level change. A load from the loading thread already holds the
// preload manager's integration lock and finishes the objects that thread read.
void PlayerLoadLevel(int index, const std::string& path, bool fromThread);
void PlayerLoadLevelFromThread(int index, const std::string& path);
// The first level at start-up: everything reset, "mainData"'s scene loaded, level time
// restarted. Also lets background level loads finish through PlayerLoadLevelFromThread.
void PlayerLoadFirstLevel();

// Marks the object to survive level loads (0 for none).
void DontDestroyOnLoad(Object* object);
// The same for objects the engine creates at run time for scripts: only while the world
// plays and for an object that exists.
void KeepObjectOnLevelLoad(Object* object);

int GetLoadedLevelIndex();
// The loaded level's name; empty when its index is not a build-settings level.
std::string GetLoadedLevelName();
// The number of levels in the build settings.
int GetLevelCount();
// A request by index is pending, or the loading thread has work.
bool IsLoadingLevel();
bool CanStreamedLevelBeLoadedByName(const std::string& name);
