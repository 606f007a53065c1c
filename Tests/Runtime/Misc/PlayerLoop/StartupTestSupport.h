#pragma once
// What the engine start-up tests share: the engine started on a data folder written by our
// data writer, a recorder of log messages, and objects that record when they are deleted.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace startup_test
{
// What a written "mainData" holds beyond the registered global managers at file IDs 1 to
// 17, followed by a scene of two level managers and a game object with its transform.
struct MainDataOptions
{
    // Global slots whose manager the file leaves out.
    std::set<int> omittedSlots;
    // Global slot -> class ID of the object written at its file ID instead.
    std::map<int, int> replacedSlots;
};

// Called with each global manager before it is written; it may add objects of its own to
// "mainData" (path IDs from 30 on are free), listing them in the last argument.
typedef std::function<void(int slot, Object& manager, SerializedFileWriter& mainData, std::vector<Object*>& made)>
    ManagerPreparer;

// Writes "mainData", "level0" (a scene: two level managers and a game object) and
// "sharedassets1.assets" (a text asset) into the folder. The script manager is written only
// with a preparer: reading it replaces the script domain, and once a loading thread has been
// attached to the runtime, the next domain replacement leaves the collector with a stale
// thread record that faults at the next attach. Its tests therefore run in a process of
// their own, and the others get a default script manager.
// A change made to each global manager before it is written; unlike a preparer, it leaves
// the script manager unwritten.
typedef std::function<void(int slot, Object& manager)> ManagerChange;

void WriteGameData(const std::string& folder, const MainDataOptions& options = MainDataOptions(),
                   const ManagerPreparer& prepareManager = ManagerPreparer(),
                   const ManagerChange& changeManager = ManagerChange());

// The file's object at the path ID, when it is loaded.
Object* LoadedFileObject(const std::string& path, std::int32_t pathID);
int CountLiveObjects(int classID);

// Every message logged while it exists.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
};

// A fresh data folder as the base folder, the player's persistent manager over it and the
// engine started; every object is deleted and the loading thread stopped afterwards.
class EngineStartTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& DataFolder() const { return m_Folder.Path(); }
    Object* Slot(int slot) const;

    TemporaryFolder m_Folder;
    std::unique_ptr<BaseFolderScope> m_BaseFolder;
    std::unique_ptr<PlayerPersistentManager> m_PersistentManager;
};

// Deletion records: each probe appends its label when it is deleted, together with the
// number of game objects still alive then; a manager probe labels itself with its slot.
struct DeletionRecord
{
    std::string label;
    int liveGameObjects;
};
std::vector<DeletionRecord>& DeletionRecords();

class ObjectProbe : public EditorExtension
{
    DECLARE_OBJECT_CLASS(ObjectProbe, EditorExtension, 1001)

public:
    ObjectProbe(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ObjectProbe() override;

    std::string m_Label;
};

class ManagerProbe : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ManagerProbe, GlobalGameManager, 1002)

public:
    ManagerProbe(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ManagerProbe() override;
};
} // namespace startup_test
