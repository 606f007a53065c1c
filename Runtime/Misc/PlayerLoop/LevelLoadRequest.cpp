/*
 * Carries out level changes, from a script's request to the loaded scene. The synchronous calls
 * only record a request in the one shared LevelLoadRequest, and Process later takes it and loads;
 * the asynchronous call resolves the paths at once and queues an operation instead. A non-additive
 * change runs through PlayerLoadLevel, which marks the kept objects and all they reference, closes
 * the old scene, loads the new one and wakes the kept game objects again. A level is known either
 * by its build index or, when it comes from an open stream, by a path with index -1.
 */
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

#include <vector>

namespace
{
// Level-change reports name the player's level code as their origin, whichever file
// raised them.
constexpr const char* kLevelReportFile = "..\\..\\Runtime\\Misc\\Player";
constexpr int kUnknownIndexReportLine = 184;
constexpr int kUnknownNameReportLine = 243;

// The keep mark: hide flag 4, bit 64 of the flag word. Closing a scene spares objects
// that carry it.
constexpr int kKeepHideFlag = 4;

// The activation modes of a level change: deactivation with mode 1 tells the components
// that their game object only waits out the change (script components keep their
// coroutines); the activation afterwards is an ordinary one.
constexpr int kDeactivateForLevelLoad = 1;
constexpr int kActivateAfterLevelLoad = 0;

LevelLoadRequest gLevelLoadRequest;

std::string StreamNameOfLevel(const std::string& name)
{
    return "BuildPlayer-" + name;
}

bool IsStreamOpen(const std::string& streamName)
{
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->IsOpenedStreamName(streamName);
}

std::string LevelFileOfIndex(int index)
{
    // Without build settings the file name is empty, which IsLevelFileInDataFolder rejects, so a
    // request is reported and not recorded.
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelFile(index) : std::string();
}

int LevelIndexOfName(const std::string& name)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelIndexByName(name) : -1;
}

bool IsLevelFileInDataFolder(const std::string& levelFile)
{
    return !levelFile.empty() && IsExistingFile(levelFile);
}

void ReportLevelNotInBuild(const std::string& message, int line)
{
    LogMessage(message.c_str(), 0, kLevelReportFile, line, kLogModeError, nullptr);
}

bool CarriesKeepMark(const Object& object)
{
    return (object.GetHideFlags() & kKeepHideFlag) != 0;
}

// Sets or clears the bit alone: the virtual setter of some classes passes hide flags on
// to other objects, which must keep their own.
void SetKeepMark(Object& object, bool keep)
{
    // Flags 1 become 1 | 4 = 5 when marked and 5 & ~4 = 1 when cleared; the other bits are
    // untouched.
    const int flags = keep ? object.GetHideFlags() | kKeepHideFlag : object.GetHideFlags() & ~kKeepHideFlag;
    object.Object::SetHideFlags(flags);
}
} // namespace

void LevelLoadRequest::RequestByIndex(int index, bool additive)
{
    if (!IsLevelFileInDataFolder(LevelFileOfIndex(index)))
    {
        ReportLevelNotInBuild(FormatString("Level %d couldn't be loaded because it is not added to the build "
                                           "settings.\nTo add a level to the build settings use the menu "
                                           "File->Build Settings...",
                                           index),
                              kUnknownIndexReportLine);
        // A refused request leaves one recorded earlier in place.
        return;
    }
    // Index and path exclude each other: a build level clears the path, and a streamed level sets
    // the index to -1.
    m_RequestedPath.clear();
    m_RequestedIndex = index;
    m_Additive = additive;
}

void LevelLoadRequest::RequestByName(const std::string& name, bool additive)
{
    const int index = LevelIndexOfName(name);
    const std::string streamName = StreamNameOfLevel(name);
    // An open stream wins over a build level of the same name, so its index is not used even when
    // the build settings have one.
    if (IsStreamOpen(streamName))
    {
        m_RequestedPath = streamName;
        m_RequestedIndex = -1;
        m_Additive = additive;
        return;
    }
    if (!IsLevelFileInDataFolder(LevelFileOfIndex(index)))
    {
        ReportLevelNotInBuild(FormatString("Level %s couldn't be loaded because it is not added to the build "
                                           "settings.\nTo add a level to the build settings use the menu "
                                           "File->Build Settings...",
                                           name.c_str()),
                              kUnknownNameReportLine);
        return;
    }
    m_RequestedPath.clear();
    m_RequestedIndex = index;
    m_Additive = additive;
}

bool LevelLoadRequest::GetLevelPaths(const std::string& name, std::string& levelPath, std::string& sharedAssetsPath,
                                     int& index) const
{
    // Resolves the name in the same order as RequestByName. With its stream open, "Arena" gives
    // "BuildPlayer-Arena", "BuildPlayer-Arena.sharedAssets" and index -1; as build level 3 it
    // gives that level's file and "sharedassets3.assets". So index -1 alone does not mean failure;
    // the return value tells.
    const std::string streamName = StreamNameOfLevel(name);
    if (IsStreamOpen(streamName))
    {
        levelPath = streamName;
        sharedAssetsPath = FormatString("BuildPlayer-%s.sharedAssets", name.c_str());
        index = -1;
        return true;
    }
    index = LevelIndexOfName(name);
    if (index == -1)
    {
        levelPath.clear();
        sharedAssetsPath.clear();
        return false;
    }
    levelPath = LevelFileOfIndex(index);
    sharedAssetsPath = FormatString("sharedassets%d.assets", index);
    return true;
}

void LevelLoadRequest::Process()
{
    if (!IsPending())
        return;
    // The request is copied and cleared before loading starts, so a request made by code that runs
    // during the load is kept for the next Process and not wiped afterwards.
    const int index = m_RequestedIndex;
    const bool additive = m_Additive;
    const std::string path = index == -1 ? m_RequestedPath : LevelFileOfIndex(index);
    m_RequestedIndex = -1;
    m_RequestedPath.clear();
    if (additive)
    {
        BaseVideoTexture::PauseAllVideoTextures();
        // An additive load closes nothing and leaves the loaded level index as it was.
        LoadSceneAdditive(path);
    }
    else
        PlayerLoadLevel(index, path, false);
}

void LevelLoadRequest::Reset()
{
    m_RequestedIndex = -1;
    m_RequestedPath.clear();
    m_Additive = false;
    m_KeptObjects.clear();
    // Index 0 stands for the first level, which PlayerLoadFirstLevel loads right after this reset.
    m_LoadedLevelIndex = 0;
}

LevelLoadRequest& GetLevelLoadRequest()
{
    return gLevelLoadRequest;
}

void LoadLevelByIndex(int index, bool additive)
{
    gLevelLoadRequest.RequestByIndex(index, additive);
}

void LoadLevelByName(const std::string& name, bool additive)
{
    gLevelLoadRequest.RequestByName(name, additive);
}

AsyncOperation* LoadLevelAsyncByName(const std::string& name, bool additive)
{
    std::string levelPath;
    std::string sharedAssetsPath;
    int index = -1;
    // Does not touch the pending request, so Process has no part in this load. The caller gets
    // null when the name is unknown.
    if (!gLevelLoadRequest.GetLevelPaths(name, levelPath, sharedAssetsPath, index))
    {
        ErrorString(FormatString("Level %s couldn't be loaded because it has not been added to the build "
                                 "settings.\nTo add a level to the build settings use the menu File->Build "
                                 "Settings...",
                                 name.c_str()));
        return nullptr;
    }
    return QueueLoadLevelOperation(levelPath, sharedAssetsPath, index, additive);
}

void PlayerLoadLevel(int index, const std::string& path, bool fromThread)
{
    // Held until the end of the function, so an early return added in between would have to
    // release it. A change that comes from the thread skips both the acquire and the release.
    if (!fromThread)
        GetPreloadManager().AcquireIntegrationLock();
    SavePlayerPrefs();

    // The set holds each object once even when several kept objects share it. Its pointers are
    // good only until the scene closes.
    std::set<Object*> closure;
    for (std::int32_t instanceID : gLevelLoadRequest.GetKeptObjects())
    {
        // IDs of objects destroyed since they were kept resolve to null and are skipped. The list
        // of kept objects is not emptied here, so they survive later level changes too.
        if (Object* kept = DereferencePPtr(instanceID))
            CollectPPtrReferencesRecursive(*kept, closure);
    }

    // By instance ID: closing the scene may destroy what a kept object referenced weakly.
    std::vector<std::int32_t> marked;
    std::vector<std::int32_t> deactivated;
    for (Object* object : closure)
    {
        // Only marks added here are recorded. An object that already carried the flag is left out,
        // so the clean-up after closing does not strip a flag it had before.
        if (!CarriesKeepMark(*object))
        {
            SetKeepMark(*object, true);
            marked.push_back(object->GetInstanceID());
        }
        if (object->IsDerivedFrom(GameObject::kClassID))
        {
            GameObject& gameObject = static_cast<GameObject&>(*object);
            // Game objects already inactive are not recorded, so the change does not switch them
            // on afterwards.
            if (gameObject.IsActive())
            {
                deactivated.push_back(object->GetInstanceID());
                gameObject.Deactivate(kDeactivateForLevelLoad);
            }
        }
    }

    BaseVideoTexture::PauseAllVideoTextures();
    CloseScene();

    // The marks are needed only while the scene closes; left on, they would protect these objects
    // in every later change, even ones no longer referenced by a kept object.
    for (std::int32_t instanceID : marked)
    {
        if (Object* object = DereferencePPtr(instanceID))
            SetKeepMark(*object, false);
    }

    // Set before loading, so code that runs during the load already sees the new index.
    gLevelLoadRequest.SetLoadedLevelIndex(index);
    if (fromThread)
        LoadSceneFromThread(path);
    else
    {
        std::vector<std::int32_t> loadedIDs;
        LoadScene(path, loadedIDs, true);
    }

    for (std::int32_t instanceID : deactivated)
    {
        Object* object = DereferencePPtr(instanceID);
        if (object != nullptr && object->IsDerivedFrom(GameObject::kClassID))
        {
            GameObject& gameObject = static_cast<GameObject&>(*object);
            // Skips a game object that something has already activated by now, so it is not
            // activated twice.
            if (!gameObject.IsActive())
                gameObject.Activate(kActivateAfterLevelLoad);
        }
    }

    MessageData data = MessageData::Of(index, "int");
    // Comes after the load and the reactivation, so kept game objects are active again when the
    // message goes out. Its data is the new index, -1 for a streamed level.
    SendMessageToAllGameObjects(kLevelWasLoaded, data);

    if (TimeManager* time = GetTimeManager())
        time->ResetLevelLoadTime();

    if (!fromThread)
        GetPreloadManager().ReleaseIntegrationLock();
}

void PlayerLoadLevelFromThread(int index, const std::string& path)
{
    PlayerLoadLevel(index, path, true);
}

void PlayerLoadFirstLevel()
{
    // Changes a copy of the present hooks and writes it back, so the others stay; a counting hook
    // installed earlier is not replaced.
    LevelLoadHooks hooks = GetLevelLoadHooks();
    hooks.loadLevelFromThread = PlayerLoadLevelFromThread;
    if (hooks.countLeadingManagerObjects == nullptr)
        hooks.countLeadingManagerObjects = CountLeadingManagerObjects;
    SetLevelLoadHooks(hooks);

    // Must come before the load: the reset empties the kept objects, and would also forget those
    // registered while the scene loads.
    gLevelLoadRequest.Reset();
    std::vector<std::int32_t> loadedIDs;
    LoadScene("mainData", loadedIDs, false);
    if (TimeManager* time = GetTimeManager())
        time->RestartLevelTime();
}

void DontDestroyOnLoad(Object* object)
{
    // Stores the instance ID, not the pointer, so an object destroyed later leaves no dangling
    // entry. Null is recorded as ID 0.
    gLevelLoadRequest.GetKeptObjects().insert(object != nullptr ? object->GetInstanceID() : 0);
}

void KeepObjectOnLevelLoad(Object* object)
{
    // Unlike DontDestroyOnLoad, ignores null and does nothing while the world is not playing.
    if (object != nullptr && IsWorldPlaying())
        gLevelLoadRequest.GetKeptObjects().insert(object->GetInstanceID());
}

int GetLoadedLevelIndex()
{
    return gLevelLoadRequest.GetLoadedLevelIndex();
}

std::string GetLoadedLevelName()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelName(gLevelLoadRequest.GetLoadedLevelIndex()) : std::string();
}

int GetLevelCount()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelCount() : 0;
}

bool IsLoadingLevel()
{
    return gLevelLoadRequest.GetRequestedIndex() != -1 || GetPreloadManager().IsLoadingOrQueued();
}

bool CanStreamedLevelBeLoadedByName(const std::string& name)
{
    // The same test RequestByName makes first, so true means that a request by this name would
    // take the stream.
    return IsStreamOpen(StreamNameOfLevel(name));
}
