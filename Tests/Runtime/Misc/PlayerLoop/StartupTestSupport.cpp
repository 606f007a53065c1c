/*
 * Writes a small game data folder, starts the engine and watches what gets logged and deleted. The
 * writer creates real engine objects, adds them to three serialized files and deletes them once
 * the folder is written. The test fixture brings the engine up over its own folder but puts
 * nothing there itself, so data must be in place before its set-up runs. Log messages and deletion
 * records gather in shared vectors that outlive the objects filling them.
 */
#include "Tests/Runtime/Misc/PlayerLoop/StartupTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <algorithm>

namespace startup_test
{
namespace
{
// The callback takes no user pointer, so messages land in this one list. Recorders must not
// overlap: each clears the list on construction and removes the callback on destruction.
std::vector<std::string> gMessages;

void RecordMessage(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    gMessages.push_back(message);
}

Object* CreateObject(int classID)
{
    Object* object = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    EXPECT_NE(object, nullptr) << ClassIDToString(classID);
    return object;
}

// A game object with its transform, added to the file at two consecutive path IDs.
void AddGameObject(SerializedFileWriter& file, const char* name, std::int32_t pathID, std::vector<Object*>& made)
{
    // Transform is the one component asked for, so it sits at index 0: MainCube at 20 puts its
    // transform at 21.
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    made.push_back(&gameObject);
    file.AddObject(gameObject, pathID);
    if (Component* transform = gameObject.GetComponentAtIndex(0))
    {
        made.push_back(transform);
        file.AddObject(*transform, pathID + 1);
    }
}

void AddObjectOfClass(SerializedFileWriter& file, const char* className, std::int32_t pathID,
                      std::vector<Object*>& made)
{
    if (Object* object = CreateObject(ClassIDFromName(className)))
    {
        made.push_back(object);
        file.AddObject(*object, pathID);
    }
}
} // namespace

void WriteGameData(const std::string& folder, const MainDataOptions& options, const ManagerPreparer& prepareManager,
                   const ManagerChange& changeManager)
{
    DataFolderWriter writer;
    std::vector<Object*> made;

    SerializedFileWriter& mainData = writer.AddFile("mainData");
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (options.omittedSlots.count(slot) != 0)
            continue;
        // A replacement changes the class but not the file ID: whatever is written for slot 4
        // still lands at ID 5.
        auto replaced = options.replacedSlots.find(slot);
        const int classID =
            replaced != options.replacedSlots.end() ? replaced->second : ClassIDFromName(kManagerClassNames[slot]);
        // Managers of classes that have not landed cannot be written.
        if (classID == -1 || (slot == ManagerContext::kMonoManager && !prepareManager))
            continue;
        if (Object* manager = CreateObject(classID))
        {
            made.push_back(manager);
            // The change comes first, so a preparer sees the changed manager. Objects a preparer
            // adds must go into the list too, or they stay alive after the write.
            if (changeManager)
                changeManager(slot, *manager);
            if (prepareManager)
                prepareManager(slot, *manager, mainData, made);
            mainData.AddObject(*manager, slot + 1);
        }
    }
    AddObjectOfClass(mainData, "Scene", 18, made);
    AddObjectOfClass(mainData, "BehaviourManager", 19, made);
    AddGameObject(mainData, "MainCube", 20, made);

    SerializedFileWriter& level = writer.AddFile("level0");
    AddObjectOfClass(level, "Scene", 1, made);
    AddObjectOfClass(level, "FixedBehaviourManager", 2, made);
    AddGameObject(level, "LevelCube", 3, made);

    SerializedFileWriter& shared = writer.AddFile("sharedassets1.assets");
    if (auto* text = static_cast<TextAsset*>(CreateObject(TextAsset::kClassID)))
    {
        text->SetName("Shared");
        text->SetScriptTextUnchecked("shared text");
        made.push_back(text);
        shared.AddObject(*text, 1);
    }

    // A failed write is recorded without returning, so the clean-up below still runs. It walks the
    // list backwards, which deletes each transform before its game object.
    std::string error;
    EXPECT_TRUE(writer.Write(folder, error)) << error;
    // The written objects must not count as live managers or scene objects.
    for (auto object = made.rbegin(); object != made.rend(); ++object)
        DeleteObjectWithAllocator(*object);
}

Object* LoadedFileObject(const std::string& path, std::int32_t pathID)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return nullptr;
    return FindLoadedObjectByInstanceID(manager->InstanceIDForPathAndFileID(path, pathID));
}

int CountLiveObjects(int classID)
{
    return Object::FindAllDerivedObjects(classID, nullptr);
}

LogRecorder::LogRecorder()
{
    gMessages.clear();
    SetLogPreprocessCallback(RecordMessage);
}

LogRecorder::~LogRecorder()
{
    SetLogPreprocessCallback(nullptr);
}

const std::vector<std::string>& LogRecorder::Messages() const
{
    return gMessages;
}

bool LogRecorder::Contains(const std::string& text) const
{
    return std::find(gMessages.begin(), gMessages.end(), text) != gMessages.end();
}

void EngineStartTest::SetUp()
{
    // The base folder and persistent manager must exist before the engine starts. If either start
    // step fails, the test body is skipped, but TearDown still runs.
    m_BaseFolder = std::make_unique<BaseFolderScope>(m_Folder.Path());
    m_PersistentManager = std::make_unique<PlayerPersistentManager>();
    ASSERT_TRUE(InitializeEngineNoGraphics());
    ASSERT_TRUE(InitializeEngineGraphics());
}

void EngineStartTest::TearDown()
{
    // The loading thread stops first so that it cannot work on objects being deleted. The objects
    // go while the persistent manager still exists, and the base folder scope ends last.
    GetPreloadManager().Stop();
    DestroyAllObjects(false);
    m_PersistentManager.reset();
    m_BaseFolder.reset();
}

Object* EngineStartTest::Slot(int slot) const
{
    return GetManagerFromContext(slot);
}

std::vector<DeletionRecord>& DeletionRecords()
{
    // Built on first use and kept for the whole run. Nothing here empties it, so a test that
    // counts records has to clear earlier ones.
    static std::vector<DeletionRecord> records;
    return records;
}

IMPLEMENT_OBJECT_CLASS(ObjectProbe)
IMPLEMENT_OBJECT_CLASS(ManagerProbe)

namespace
{
// Exists for its initializer, which hooks up both probe classes before any test runs.
const bool gProbesHooked = [] {
    RegisterClassCallbacks(ObjectProbe::kClassID, &ObjectProbe::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(ManagerProbe::kClassID, &ManagerProbe::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

ObjectProbe::ObjectProbe(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode)
{
}

ObjectProbe::~ObjectProbe()
{
    DeletionRecords().push_back({m_Label, CountLiveObjects(GameObject::kClassID)});
}

ManagerProbe::ManagerProbe(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

ManagerProbe::~ManagerProbe()
{
    // The slot is found by searching the context for this pointer, so the label names one only if
    // the context still holds the manager during its destruction.
    std::string label = "unslotted manager";
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (GetManagerFromContext(slot) == this)
            label = "slot " + std::to_string(slot);
    }
    DeletionRecords().push_back({label, CountLiveObjects(GameObject::kClassID)});
}
} // namespace startup_test
