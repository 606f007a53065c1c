#include "Runtime/Serialize/PersistentManager.h"

#include "PlatformDependent/Win/FilePaths.h"
#include "PlatformDependent/Win/TimeSinceStartup.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Serialize/ReferencePath.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::size_t kIntegrationPoolBlockSize = 16384;
} // namespace

PersistentManager::PersistentManager()
    : m_Remapper(std::make_unique<Remapper>()), m_IntegrationPools(Remapper::kPoolName, kIntegrationPoolBlockSize),
      m_TimedList(NodePoolAllocator<IntegrationNode>(m_IntegrationPools)),
      m_OnDemandList(NodePoolAllocator<IntegrationNode>(m_IntegrationPools)),
      m_Queued(0, QueuedMap::hasher(), QueuedMap::key_equal(), QueuedMap::allocator_type(m_IntegrationPools))
{}

PersistentManager::PersistentManager(int cacheBlocks) : PersistentManager()
{
    m_CacheBlocks = cacheBlocks;
    m_MainThread = GetCurrentThreadID();
    m_PreviousMainThread = GetMainThreadID();
    SetMainThreadID(m_MainThread);
    SetPersistentManager(this);
    m_Installed = true;
}

PersistentManager::~PersistentManager()
{
    // Uninstalled first: objects deleted below must not call back into a manager that
    // is half gone.
    if (m_Installed)
    {
        if (GetPersistentManager() == this)
            SetPersistentManager(nullptr);
        if (GetMainThreadID() == m_MainThread)
            SetMainThreadID(m_PreviousMainThread);
    }
    DeleteQueuedObjects();
}

void PersistentManager::DeleteQueuedObjects()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    for (IntegrationList* list : {&m_TimedList, &m_OnDemandList})
    {
        for (IntegrationNode& node : *list)
            DeleteObjectWithAllocator(node.object);
        list->clear();
    }
    m_Queued.clear();
    NoteQueueSize();
    m_BeingRead.clear();
    RefreshTimedListState();
}

int PersistentManager::ExternalReferenceToFileIndex(const ExternalReference& reference, bool create)
{
    return PathToFileIndex(reference.pathName, create);
}

int PersistentManager::PathToFileIndex(const std::string&, bool)
{
    return -1;
}

std::string PersistentManager::FileIndexToPathName(int)
{
    return std::string();
}

ExternalReference PersistentManager::FileIndexToExternalReference(int index)
{
    ExternalReference reference;
    reference.pathName = FileIndexToPathName(index);
    return reference;
}

void PersistentManager::SetPathRemap(const std::string& logicalPath, const std::string& actualPath)
{
    Mutex::AutoLock lock(m_StreamMutex);
    m_RemapLogical = logicalPath;
    m_RemapActual = actualPath;
}

std::string PersistentManager::RemapToAbsolutePath(const std::string& path)
{
    Mutex::AutoLock lock(m_StreamMutex);
    // Without case: the data names the built-in file "Library/..." and the player maps
    // "library/...".
    if (!m_RemapLogical.empty() && EqualsIgnoringCase(path, m_RemapLogical))
        return MakeAbsolutePath(m_RemapActual);
    return MakeAbsolutePath(path);
}

PersistentManager::FileSlot& PersistentManager::SlotOf(int index)
{
    if (static_cast<std::size_t>(index) >= m_Files.size())
        m_Files.resize(static_cast<std::size_t>(index) + 1);
    return m_Files[static_cast<std::size_t>(index)];
}

SerializedFile* PersistentManager::FileOfIndex(int index)
{
    if (index < 0)
        return nullptr;
    Mutex::AutoLock lock(m_StreamMutex);
    if (SerializedFile* open = SlotOf(index).file.get())
        return open;
    return OpenFileOfIndex(index);
}

SerializedFile* PersistentManager::FileOfPath(const std::string& path)
{
    Mutex::AutoLock lock(m_StreamMutex);
    return FileOfIndex(PathToFileIndex(path, true));
}

SerializedFile* PersistentManager::OpenFileOfIndex(int index)
{
    const std::string path = FileIndexToPathName(index);
    if (path.empty())
        return nullptr;
    const std::string absolute = RemapToAbsolutePath(path);
    if (!IsExistingFile(absolute))
        return nullptr;

    std::uint32_t options = 0;
    if (EqualsIgnoringCase(path, kBuiltinResourcesPath))
        options |= kBuiltinResourcesFileOption;
    auto file = std::make_unique<SerializedFile>();
    file->SetTypeTreeCache(&m_TypeTrees);
    if (!file->InitializeRead(absolute, kBlockSize, m_CacheBlocks, true, options))
        return nullptr;
    SerializedFile* opened = file.get();
    SlotOf(index).file = std::move(file);
    BuildFileIDMapping(index, *opened);
    return opened;
}

bool PersistentManager::AcceptsReferencePath(const std::string& path)
{
    if (!m_RemapLogical.empty() && EqualsIgnoringCase(path, m_RemapLogical))
        return true;
    if (IsOpenedStreamName(path))
        return true;
    return ReferencePathStaysInDataFolder(path);
}

void PersistentManager::BuildFileIDMapping(int index, SerializedFile& file)
{
    // The table may grow while references get indices: the slot is looked up anew.
    const std::vector<ExternalReference> references = file.GetExternalReferences();
    SlotOf(index).localToIndex.clear();
    SlotOf(index).indexToLocal.clear();
    for (std::size_t i = 0; i < references.size(); ++i)
    {
        const std::int32_t localID = static_cast<std::int32_t>(i + 1);
        if (!AcceptsReferencePath(references[i].pathName))
        {
            // Pointers through this reference read as missing objects.
            ErrorString(FormatString("The file '%s' refers to '%s', which lies outside the data folder; the "
                                     "reference is treated as a missing file",
                                     FileIndexToPathName(index).c_str(), references[i].pathName.c_str()));
            continue;
        }
        const int other = ExternalReferenceToFileIndex(references[i], true);
        if (other < 0)
            continue;
        FileSlot& slot = SlotOf(index);
        slot.localToIndex[localID] = other;
        slot.indexToLocal[other] = localID;
    }
    // File ID 0, the file itself, is answered without the tables.
}

bool PersistentManager::OpenDiskStream(const std::string& name, const std::string& filePath,
                                       std::unique_ptr<File> openFile)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(name, true);
    if (index < 0)
        return false;
    if (SlotOf(index).file != nullptr)
        ErrorString("Tryng to load a stream which is already loaded.");
    // An open handle is already a file that exists and is no directory.
    if (openFile == nullptr && !IsExistingFile(filePath))
        return false;
    auto file = std::make_unique<SerializedFile>();
    file->SetTypeTreeCache(&m_TypeTrees);
    if (!file->InitializeRead(filePath, kBlockSize, m_CacheBlocks, true, kSerializedFileAlwaysOption,
                              std::move(openFile)))
        return false;
    // The stream opened last takes the name's place; the earlier file closes.
    SerializedFile* opened = file.get();
    SlotOf(index).file = std::move(file);
    {
        Mutex::AutoLock names(m_StreamNamesMutex);
        m_StreamNames.insert(name);
    }
    BuildFileIDMapping(index, *opened);
    ReserveKeysOfStream(index, *opened);
    return true;
}

void PersistentManager::OpenMemoryStream(const std::string& name, std::uint8_t** blocks, std::int64_t storeSize,
                                         std::int64_t headerOffset)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(name, true);
    if (index < 0)
        return;
    if (SlotOf(index).file != nullptr)
        ErrorString("Tryng to load a stream which is already loaded.");
    auto file = std::make_unique<SerializedFile>();
    file->SetTypeTreeCache(&m_TypeTrees);
    if (!file->InitializeMemoryRead(name, blocks, storeSize, headerOffset, kSerializedFileAlwaysOption))
        return;
    SerializedFile* opened = file.get();
    SlotOf(index).file = std::move(file);
    {
        Mutex::AutoLock names(m_StreamNamesMutex);
        m_StreamNames.insert(name);
    }
    BuildFileIDMapping(index, *opened);
    ReserveKeysOfStream(index, *opened);
}

void PersistentManager::ReserveKeysOfStream(int index, const SerializedFile& file)
{
    // A stream's objects are usually all loaded, one reference at a time while a prefab or
    // level is read: the file's keys get their room now rather than growing the tables
    // step by step on the first load.
    m_Remapper->Reserve(index, file.GetObjects().size());
}

void PersistentManager::CloseFile(const std::string& path)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, false);
    if (index < 0)
        return;
    FileSlot& slot = SlotOf(index);
    if (slot.file == nullptr)
        return;
    slot.file.reset();
    slot.localToIndex.clear();
    slot.indexToLocal.clear();
    Mutex::AutoLock names(m_StreamNamesMutex);
    m_StreamNames.erase(path);
}

bool PersistentManager::HasOpenFile(const std::string& path)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, false);
    return index >= 0 && SlotOf(index).file != nullptr;
}

bool PersistentManager::IsOpenedStreamName(const std::string& name)
{
    Mutex::AutoLock lock(m_StreamNamesMutex);
    return m_StreamNames.count(name) != 0;
}

std::int32_t PersistentManager::InstanceIDForPathAndFileID(const std::string& path, std::int32_t pathID)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, true);
    return index < 0 ? 0 : m_Remapper->GetOrCreateInstanceID(index, pathID);
}

std::int32_t PersistentManager::LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID)
{
    if (pathID == 0)
        return 0;
    Mutex::AutoLock lock(m_StreamMutex);
    if (m_ActiveFiles.empty())
        return 0;
    int index = m_ActiveFiles.back();
    if (fileID != 0)
    {
        const FileSlot& slot = SlotOf(index);
        auto found = slot.localToIndex.find(fileID);
        if (found == slot.localToIndex.end())
            return 0;
        index = found->second;
    }
    return m_Remapper->GetOrCreateInstanceID(index, pathID);
}

bool PersistentManager::InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (instanceID == 0)
        return true;
    Mutex::AutoLock lock(m_StreamMutex);
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToKey(instanceID, key) || m_ActiveFiles.empty())
        return false;
    const int active = m_ActiveFiles.back();
    FileSlot& slot = SlotOf(active);
    if (key.fileIndex == active && slot.file != nullptr)
    {
        fileID = 0;
    }
    else if (auto found = slot.indexToLocal.find(key.fileIndex); found != slot.indexToLocal.end())
    {
        fileID = found->second;
    }
    else
    {
        if (slot.file == nullptr)
            return false;
        slot.file->AddExternalReference(FileIndexToExternalReference(key.fileIndex));
        const std::int32_t count = static_cast<std::int32_t>(slot.file->GetExternalReferences().size());
        slot.localToIndex[count] = key.fileIndex;
        slot.indexToLocal[key.fileIndex] = count;
        fileID = count;
    }
    pathID = key.pathID;
    return true;
}

bool PersistentManager::IsFileInstanceID(std::int32_t instanceID)
{
    Mutex::AutoLock lock(m_StreamMutex);
    return m_Remapper->IsKnownInstanceID(instanceID);
}

std::string PersistentManager::PathOfInstanceID(std::int32_t instanceID)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const std::int32_t index = m_Remapper->InstanceIDToFileIndex(instanceID);
    return index < 0 ? std::string() : FileIndexToPathName(index);
}

int PersistentManager::StoredClassIDOf(std::int32_t instanceID)
{
    Mutex::AutoLock lock(m_StreamMutex);
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToKey(instanceID, key))
        return -1;
    SerializedFile* file = FileOfIndex(key.fileIndex);
    if (file == nullptr || !file->IsAvailable(key.pathID))
        return -1;
    return file->GetClassID(key.pathID);
}

bool PersistentManager::CanLoadObject(std::int32_t instanceID)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        if (m_Queued.count(instanceID) != 0 || m_BeingRead.count(instanceID) != 0)
            return true;
    }
    const int classID = StoredClassIDOf(instanceID);
    const ClassRecord* record = classID < 0 ? nullptr : FindClassRecord(classID);
    return record != nullptr && record->factory != nullptr && !record->isAbstract;
}

void PersistentManager::PathIDsOfPath(const std::string& path, std::vector<std::int32_t>& pathIDs)
{
    Mutex::AutoLock lock(m_StreamMutex);
    if (SerializedFile* file = FileOfPath(path))
        file->GetAllPathIDs(pathIDs);
}

void PersistentManager::InstanceIDsOfPath(const std::string& path, std::vector<std::int32_t>& instanceIDs)
{
    Mutex::AutoLock lock(m_StreamMutex);
    instanceIDs.clear();
    const int index = PathToFileIndex(path, true);
    if (index < 0)
        return;
    if (SerializedFile* file = FileOfIndex(index))
    {
        std::vector<std::int32_t> pathIDs;
        file->GetAllPathIDs(pathIDs);
        instanceIDs.reserve(pathIDs.size());
        m_Remapper->Reserve(index, pathIDs.size());
        for (std::int32_t pathID : pathIDs)
        {
            if (std::int32_t id = m_Remapper->GetOrCreateInstanceID(index, pathID))
                instanceIDs.push_back(id);
        }
    }
    // A file numbered in path ID order hands out ascending IDs: the sort is only for
    // files whose IDs came in another order.
    SortAndDropRepeats(instanceIDs);
    // Every stored object now has a key; when the file knows no other key, its loaded
    // objects are among the stored ones. Keys of the preallocated range have no entry, so
    // the count tells nothing while one is active.
    if (m_Remapper->HasPreallocatedRange() || m_Remapper->CountKeysOfFile(index) != instanceIDs.size())
    {
        AppendLoadedInstanceIDs(index, instanceIDs);
        // A level's stored and loaded objects mostly coincide: one sort and one pass drop
        // the repeats, far cheaper than a tree of a million nodes.
        SortAndDropRepeats(instanceIDs);
    }
}

int PersistentManager::CountObjectsOfPath(const std::string& path)
{
    std::vector<std::int32_t> instanceIDs;
    InstanceIDsOfPath(path, instanceIDs);
    return static_cast<int>(instanceIDs.size());
}

void PersistentManager::LoadedInstanceIDsOfPath(const std::string& path, std::set<std::int32_t>& instanceIDs)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, false);
    if (index < 0)
        return;
    std::vector<std::int32_t> found;
    AppendLoadedInstanceIDs(index, found);
    InsertSorted(found, instanceIDs);
}

void PersistentManager::AppendLoadedInstanceIDs(int fileIndex, std::vector<std::int32_t>& out)
{
    std::vector<std::int32_t> known;
    m_Remapper->InstanceIDsOfFile(fileIndex, known);
    EnterObjectLock();
    for (std::int32_t id : known)
    {
        if (FindLoadedObjectByInstanceIDUnlocked(id) != nullptr)
            out.push_back(id);
    }
    LeaveObjectLock();
}

void PersistentManager::SortAndDropRepeats(std::vector<std::int32_t>& instanceIDs)
{
    if (!std::is_sorted(instanceIDs.begin(), instanceIDs.end()))
        std::sort(instanceIDs.begin(), instanceIDs.end());
    instanceIDs.erase(std::unique(instanceIDs.begin(), instanceIDs.end()), instanceIDs.end());
}

// A whole level's IDs go into the caller's set: sorted first, each insertion at the end
// costs no search.
void PersistentManager::InsertSorted(std::vector<std::int32_t>& instanceIDs, std::set<std::int32_t>& out)
{
    std::sort(instanceIDs.begin(), instanceIDs.end());
    for (std::int32_t id : instanceIDs)
        out.insert(out.end(), id);
}

void PersistentManager::ReservePersistentIDs()
{
    Mutex::AutoLock lock(m_StreamMutex);
    if (m_Remapper->GetHighestInstanceID() < kReservedPersistentIDs)
        m_Remapper->SetHighestInstanceID(kReservedPersistentIDs);
    ReserveInstanceIDRange();
}

void PersistentManager::AwakeReadObject(Object& object, int mode)
{
    // Stored data may be damaged: the object repairs its own values before anything
    // acts on them. Always on the main thread, since a check may load other objects.
    object.CheckConsistency();
    object.AwakeAfterLoad(static_cast<AwakeMode>(mode));
    object.ClearDirtyBits(0x2);
}

Object* PersistentManager::LoadObject(std::int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Already read by the loading thread: integrate it now, unless it is mid-read. The
    // integration lock is not held across the awake. With nothing queued (a prefab loaded
    // object by object) the lock is skipped: objects queued meanwhile are found below,
    // under the stream lock that queueing holds.
    if (m_QueuedObjects.load(std::memory_order_acquire) != 0)
    {
        m_IntegrationMutex.Lock();
        auto queued = m_Queued.find(instanceID);
        if (queued != m_Queued.end() && queued->second.node->fullyRead.load(std::memory_order_acquire))
        {
            if (Object* object = AwakeQueuedAndUnlock(queued))
                return object;
        }
        else
            m_IntegrationMutex.Unlock();
    }

    Mutex::AutoLock lock(m_StreamMutex);
    if (IsQueued(instanceID))
        return AwakeThreadLoadedObject(instanceID);
    if (Object* loaded = FindLoadedObjectByInstanceIDUnlocked(instanceID))
        return loaded;

    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToKey(instanceID, key))
        return nullptr;
    SerializedFile* file = FileOfIndex(key.fileIndex);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    PushActiveFile(key.fileIndex);
    file->ReadObject(key.pathID, instanceID, ObjectCreationMode::Registered, object);
    PopActiveFile();
    if (object == nullptr)
        return nullptr;
    AwakeReadObject(*object, static_cast<int>(AwakeMode::FromFile));
    return object;
}

int PersistentManager::LoadAllObjectsOfFile(const std::string& path, const std::vector<std::int32_t>* pathIDs)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, true);
    SerializedFile* file = FileOfIndex(index);
    if (file == nullptr)
        return 1;
    std::vector<std::int32_t> allPathIDs;
    if (pathIDs == nullptr)
    {
        file->GetAllPathIDs(allPathIDs);
        pathIDs = &allPathIDs;
    }
    // The objects and the pointers read with them number the file's keys: room for all of
    // them at once, in the remapper and in the instance-ID map.
    m_Remapper->Reserve(index, pathIDs->size());
    ReserveInstanceIDMapRoom(pathIDs->size());
    PushActiveFile(index);
    for (std::int32_t pathID : *pathIDs)
    {
        const std::int32_t instanceID = m_Remapper->GetOrCreateInstanceID(index, pathID);
        if (instanceID == 0 || FindLoadedObjectByInstanceIDUnlocked(instanceID) != nullptr || IsQueued(instanceID))
            continue;
        Object* object = nullptr;
        file->ReadObject(pathID, instanceID, ObjectCreationMode::Registered, object);
        if (object != nullptr)
            AwakeReadObject(*object, static_cast<int>(AwakeMode::FromFile));
    }
    PopActiveFile();
    return 0;
}

void PersistentManager::RereadObjectFromFile(Object& object)
{
    Mutex::AutoLock lock(m_StreamMutex);
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToKey(object.GetInstanceID(), key))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return;
    }
    SerializedFile* file = FileOfIndex(key.fileIndex);
    if (file == nullptr || !file->IsAvailable(key.pathID))
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return;
    }
    Object* target = &object;
    PushActiveFile(key.fileIndex);
    file->ReadObject(key.pathID, object.GetInstanceID(), ObjectCreationMode::Registered, target);
    PopActiveFile();
    AwakeReadObject(object, static_cast<int>(AwakeMode::FromFile));
}

bool PersistentManager::IsQueued(std::int32_t instanceID)
{
    // Objects are queued only under the stream lock, which the caller holds: an empty
    // queue stays empty, and a whole level is checked without taking the integration lock
    // once per object.
    if (m_QueuedObjects.load(std::memory_order_acquire) == 0)
        return false;
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_Queued.count(instanceID) != 0;
}

void PersistentManager::NoteQueueSize()
{
    m_QueuedObjects.store(m_Queued.size(), std::memory_order_release);
}

PersistentManager::LoadThreadBatch::LoadThreadBatch(PersistentManager& manager) : m_Manager(manager)
{
    if (m_Manager.m_BatchDepth++ != 0)
        return;
    // 0 stands for single reads.
    if (++m_Manager.m_LastBatch == 0)
        m_Manager.m_LastBatch = 1;
    Mutex::AutoLock lock(m_Manager.m_IntegrationMutex);
    m_Manager.m_OpenBatch = m_Manager.m_LastBatch;
}

PersistentManager::LoadThreadBatch::~LoadThreadBatch()
{
    if (--m_Manager.m_BatchDepth != 0)
        return;
    // Every object of the batch is read now: its nodes become ready together.
    Mutex::AutoLock lock(m_Manager.m_IntegrationMutex);
    m_Manager.m_OpenBatch = 0;
    m_Manager.RefreshTimedListState();
}

bool PersistentManager::IsReadyForTimedIntegration(const IntegrationNode& node) const
{
    // Batches never overlap (each holds the stream lock), so a node of any batch but the
    // open one comes from a batch that is complete.
    return node.fullyRead.load(std::memory_order_acquire) && (node.batch == 0 || node.batch != m_OpenBatch);
}

void PersistentManager::RefreshTimedListState()
{
    m_TimedNodes.store(m_TimedList.size(), std::memory_order_release);
    m_TimedFrontReady.store(!m_TimedList.empty() && IsReadyForTimedIntegration(m_TimedList.front()),
                            std::memory_order_release);
}

void PersistentManager::ReserveQueueRoom(std::size_t count)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_Queued.reserve(m_Queued.size() + count);
}

Object* PersistentManager::ReadIntoIntegrationList(std::int32_t instanceID, int fileIndex, std::int32_t pathID,
                                                   bool enterBeingRead, bool offMainThread)
{
    SerializedFile* file = FileOfIndex(fileIndex);
    if (file == nullptr)
        return nullptr;
    PushActiveFile(fileIndex);
    // The answers read without the lock describe the timed list only: a node of the other
    // list leaves them as they are.
    const bool timed = m_UseTimedList;
    IntegrationList::iterator node;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        IntegrationList& list = timed ? m_TimedList : m_OnDemandList;
        node = list.emplace(list.end(), instanceID, m_OpenBatch);
        m_Queued[instanceID] = NodeLocation{&list, node};
        NoteQueueSize();
        if (enterBeingRead)
            m_BeingRead.insert(instanceID);
        if (timed)
            RefreshTimedListState();
    }
    Object* object = nullptr;
    file->ReadObject(pathID, instanceID, ObjectCreationMode::Unregistered, object);
    if (object != nullptr && m_Remapper->IsInPreallocatedRange(instanceID))
        object->SetIsPersistent(false);
    PopActiveFile();

    if (object == nullptr)
    {
        // Nothing was read: no node may wait for integration.
        Mutex::AutoLock lock(m_IntegrationMutex);
        auto queued = m_Queued.find(instanceID);
        queued->second.list->erase(queued->second.node);
        m_Queued.erase(queued);
        NoteQueueSize();
        if (timed)
            RefreshTimedListState();
        return nullptr;
    }
    if (offMainThread)
        object->AwakeOnLoadThread();
    node->object = object;
    if (!timed)
    {
        // Nothing read without the lock depends on this node: a whole level's reads mark
        // their nodes without taking it again.
        node->fullyRead.store(true, std::memory_order_release);
        return object;
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    node->fullyRead.store(true, std::memory_order_release);
    RefreshTimedListState();
    return object;
}

Object* PersistentManager::ReadObjectOnLoadThread(std::int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Mutex::AutoLock lock(m_StreamMutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        auto queued = m_Queued.find(instanceID);
        if (queued != m_Queued.end())
            return queued->second.node->object;
    }
    // A second copy of an object the main thread has loaded meanwhile would never be
    // entered into the map.
    if (Object* loaded = FindLoadedObjectByInstanceID(instanceID))
        return loaded;
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToKey(instanceID, key))
        return nullptr;
    return ReadIntoIntegrationList(instanceID, key.fileIndex, key.pathID, true, !IsCurrentThread(m_MainThread));
}

void PersistentManager::ReadObjectsOnLoadThread(const std::vector<std::int32_t>& instanceIDs, bool timedList)
{
    if (instanceIDs.empty())
        return;
    Mutex::AutoLock lock(m_StreamMutex);
    std::vector<std::int32_t> ids = instanceIDs;
    for (std::int32_t& id : ids)
    {
        if (IsQueued(id))
            id = 0;
    }
    ClearIDsOfLoadedObjects(ids.data(), static_cast<int>(ids.size()));
    const bool offMainThread = !IsCurrentThread(m_MainThread);
    LoadThreadBatch batch(*this);
    ReserveQueueRoom(ids.size());
    m_UseTimedList = timedList;
    for (std::int32_t id : ids)
    {
        // A list may name one object twice (a preload table from a download, say): the
        // second mention finds it queued by the first, and one object has one node.
        if (id == 0 || m_BeingRead.count(id) != 0 || IsQueued(id))
            continue;
        SerializedObjectKey key;
        if (!m_Remapper->InstanceIDToKey(id, key) || FileOfIndex(key.fileIndex) == nullptr)
            continue;
        ReadIntoIntegrationList(id, key.fileIndex, key.pathID, false, offMainThread);
    }
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        m_BeingRead.clear();
    }
    m_UseTimedList = false;
}

int PersistentManager::ReadFileObjectsOnLoadThread(const std::string& path, const std::vector<std::int32_t>* pathIDs,
                                                   bool timedList, bool preallocateIDs,
                                                   BaseAllocator* loadingAllocator)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, true);
    SerializedFile* file = FileOfIndex(index);
    if (file == nullptr)
        return 1;
    file->SetLoadingAllocator(loadingAllocator);
    std::vector<std::int32_t> paths;
    if (pathIDs != nullptr)
        paths = *pathIDs;
    else
        file->GetAllPathIDs(paths);

    std::vector<std::int32_t> ids(paths.size(), 0);
    if (preallocateIDs)
    {
        // IDs come from path IDs the file states: one that is negative or would pass
        // the last ID would take another object's ID, so it is refused.
        const std::int64_t first = std::int64_t(m_Remapper->GetHighestInstanceID()) + 2;
        std::int64_t largest = 0;
        for (std::size_t i = 0; i < paths.size(); ++i)
        {
            const std::int64_t id = first + 2 * std::int64_t(paths[i]);
            if (paths[i] < 0 || id > Remapper::kLastInstanceID)
            {
                ErrorString(FormatString("The object of path ID %d in '%s' gets no instance ID and is not read",
                                         paths[i], path.c_str()));
                continue;
            }
            largest = std::max<std::int64_t>(largest, paths[i]);
            ids[i] = static_cast<std::int32_t>(id);
        }
        if (first + 2 * largest <= Remapper::kLastInstanceID)
        {
            const std::int32_t last = static_cast<std::int32_t>(first + 2 * largest);
            m_Remapper->SetHighestInstanceID(last);
            m_Remapper->SetPreallocatedRange(static_cast<std::int32_t>(first), last, index);
        }
    }
    else
    {
        m_Remapper->Reserve(index, paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i)
        {
            const std::int32_t id = m_Remapper->GetOrCreateInstanceID(index, paths[i]);
            ids[i] = IsQueued(id) ? 0 : id;
        }
        ClearIDsOfLoadedObjects(ids.data(), static_cast<int>(ids.size()));
    }

    const bool offMainThread = !IsCurrentThread(m_MainThread);
    LoadThreadBatch batch(*this);
    ReserveQueueRoom(ids.size());
    PushActiveFile(index);
    m_UseTimedList = timedList;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        if (ids[i] == 0 || m_BeingRead.count(ids[i]) != 0)
            continue;
        ReadIntoIntegrationList(ids[i], index, paths[i], false, offMainThread);
    }
    m_UseTimedList = false;
    PopActiveFile();
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        m_BeingRead.clear();
    }
    if (preallocateIDs)
        m_Remapper->ClearPreallocatedRange();
    file->SetLoadingAllocator(nullptr);
    return 0;
}

Object* PersistentManager::TakeNodeAndRegister(QueuedMap::iterator queued)
{
    const NodeLocation location = queued->second;
    Object* object = location.node->object;
    const std::int32_t instanceID = location.node->instanceID;
    location.list->erase(location.node);
    m_Queued.erase(queued);
    NoteQueueSize();
    // Every node of both lists has its entry in the index: with the index empty, no node
    // of the pools is in use.
    if (m_Queued.empty())
        m_IntegrationPools.ReleaseGrownPools();
    if (location.list == &m_TimedList)
        RefreshTimedListState();
    if (FindLoadedObjectByInstanceIDUnlocked(instanceID) != nullptr)
    {
        DeleteObjectWithAllocator(object);
        return nullptr;
    }
    InsertObjectIntoIDMapLocked(object);
    return object;
}

Object* PersistentManager::AwakeThreadLoadedObject(std::int32_t instanceID)
{
    m_IntegrationMutex.Lock();
    auto queued = m_Queued.find(instanceID);
    if (queued == m_Queued.end())
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!queued->second.node->fullyRead.load(std::memory_order_acquire))
    {
        m_IntegrationMutex.Unlock();
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
        return nullptr;
    }
    return AwakeQueuedAndUnlock(queued);
}

Object* PersistentManager::AwakeQueuedAndUnlock(QueuedMap::iterator queued)
{
    const std::int32_t instanceID = queued->first;
    Object* object = TakeNodeAndRegister(queued);
    m_IntegrationMutex.Unlock();
    if (object == nullptr)
        return FindLoadedObjectByInstanceIDUnlocked(instanceID);
    AwakeReadObject(*object, static_cast<int>(AwakeMode::FromFile | AwakeMode::OnLoadThread));
    return object;
}

void PersistentManager::AwakeThreadLoadedObjects(double budgetSeconds)
{
    // Most frames have nothing to integrate: they leave the lock to the loading thread.
    if (!m_TimedFrontReady.load(std::memory_order_acquire))
        return;
    if (!m_IntegrationMutex.TryLock())
        return;
    const double start = GetTimeSinceStartup();
    while (!m_TimedList.empty())
    {
        IntegrationNode& front = m_TimedList.front();
        if (!IsReadyForTimedIntegration(front))
            break;
        Object* object = TakeNodeAndRegister(m_Queued.find(front.instanceID));
        m_IntegrationMutex.Unlock();

        if (object != nullptr)
        {
            const double awakeStart = GetTimeSinceStartup();
            AwakeReadObject(*object, static_cast<int>(AwakeMode::FromFile | AwakeMode::OnLoadThread));
            const double awakeTime = GetTimeSinceStartup() - awakeStart;
            if (awakeTime > kLongActivationSeconds)
                PrintConsole("Long thread activation time (%d ms) for object %s (%s)\n",
                             static_cast<int>(awakeTime * 1000.0), object->GetName(),
                             object->GetClassName().c_str());
        }
        if (!m_IntegrationMutex.TryLock())
            return;
        // Reached, not only exceeded: a budget of 0 integrates exactly one object.
        if (GetTimeSinceStartup() - start >= budgetSeconds)
            break;
    }
    m_IntegrationMutex.Unlock();
}

void PersistentManager::AwakeAllThreadLoadedObjects()
{
    // The stream lock first: no read is half done while it is held, and an awake that
    // resolves a pointer takes the locks in their order.
    Mutex::AutoLock stream(m_StreamMutex);
    Mutex::AutoLock integration(m_IntegrationMutex);
    ReserveInstanceIDMapRoom(m_Queued.size());
    EnterObjectLock();
    for (IntegrationList* list : {&m_TimedList, &m_OnDemandList})
    {
        while (!list->empty())
        {
            IntegrationNode& front = list->front();
            if (!front.fullyRead.load(std::memory_order_acquire))
            {
                ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
                m_Queued.erase(front.instanceID);
                NoteQueueSize();
                DeleteObjectWithAllocator(front.object);
                list->pop_front();
                RefreshTimedListState();
                continue;
            }
            if (Object* object = TakeNodeAndRegister(m_Queued.find(front.instanceID)))
                AwakeReadObject(*object, static_cast<int>(AwakeMode::FromFile | AwakeMode::OnLoadThread));
        }
    }
    LeaveObjectLock();
}

bool PersistentManager::HasThreadLoadedObjects() const
{
    return m_TimedNodes.load(std::memory_order_acquire) != 0;
}

void PersistentManager::DetachObjectFromFile(std::int32_t instanceID, int mode)
{
    Object* loaded = FindLoadedObjectByInstanceID(instanceID);
    if (loaded != nullptr && !loaded->IsPersistent())
        return;
    Mutex::AutoLock lock(m_StreamMutex);
    DetachLocked(instanceID, mode, loaded);
}

void PersistentManager::DetachObjectsFromFile(const std::vector<std::int32_t>& instanceIDs, int mode)
{
    // The stream lock before the object lock, the order every other holder of both keeps.
    Mutex::AutoLock lock(m_StreamMutex);
    EnterObjectLock();
    for (std::int32_t instanceID : instanceIDs)
    {
        Object* loaded = FindLoadedObjectByInstanceIDUnlocked(instanceID);
        if (loaded == nullptr || loaded->IsPersistent())
            DetachLocked(instanceID, mode, loaded);
    }
    LeaveObjectLock();
}

bool PersistentManager::DetachLoadedObjectsExcept(const std::vector<std::int32_t>& instanceIDs, int keptClassID,
                                                  int mode)
{
    Mutex::AutoLock lock(m_StreamMutex);
    EnterObjectLock();
    // The map's entries first, in the list's order: a level's IDs sit together in it.
    std::vector<Object*> loaded(instanceIDs.size(), nullptr);
    for (std::size_t i = 0; i < instanceIDs.size(); ++i)
    {
        loaded[i] = FindLoadedObjectByInstanceIDUnlocked(instanceIDs[i]);
        if (loaded[i] == nullptr)
        {
            LeaveObjectLock();
            return false;
        }
    }
    for (std::size_t i = 0; i < instanceIDs.size(); ++i)
    {
        Object* object = loaded[i];
        if (!object->IsDerivedFrom(keptClassID) && object->IsPersistent())
            DetachLocked(instanceIDs[i], mode, object);
    }
    LeaveObjectLock();
    return true;
}

void PersistentManager::DetachLocked(std::int32_t instanceID, int mode, Object* loaded)
{
    // Every mode makes the object a run-time one; only destruction (1 and 2) also keeps
    // the file from producing it again.
    SerializedObjectKey key;
    if ((mode == 1 || mode == 2) && m_Remapper->InstanceIDToKey(instanceID, key))
    {
        if (SerializedFile* file = FileOfIndex(key.fileIndex))
            file->MarkDestroyed(key.pathID);
    }
    m_Remapper->RemoveInstanceID(instanceID);
    if (loaded != nullptr)
        loaded->SetIsPersistent(false);
}

void PersistentManager::DetachObjectsOfPath(const std::string& path)
{
    Mutex::AutoLock lock(m_StreamMutex);
    const int index = PathToFileIndex(path, false);
    if (index < 0)
        return;
    std::vector<std::int32_t> removed;
    m_Remapper->RemoveFile(index, &removed);
    for (std::int32_t id : removed)
    {
        if (Object* object = FindLoadedObjectByInstanceID(id))
            object->SetIsPersistent(false);
    }
}
