#pragma once
// The persistent manager: the one owner of every open serialized file, and the mapping
// between the two names of a stored object, (file, path ID) inside the data and the
// positive instance ID of the running program. It gives each file path a file index
// (paths compared without letter case), opens files on demand, translates persistent
// pointers while objects are read, loads single objects on the main thread when a
// pointer is resolved, reads objects on the loading thread and queues them until the
// main thread integrates them, and detaches objects from their files.
//
// Locks, always taken in this order and never the reverse:
//   1. the stream lock: the file table, the path table, the active-file stack, the
//      Remapper and every read of a serialized file; held for each whole load and each
//      whole loading-thread read, so main-thread loads and loading-thread reads never
//      overlap;
//   2. the integration lock: the two integration lists and the being-read set (which
//      is changed under the stream lock too, so the stream lock's holder reads it alone);
//   3. the object lock of the instance-ID map (BaseObject.h).
// The stream-names set has a lock of its own, taken last and alone. Code that holds the
// object lock calls in here only where no loading-thread read can run at the same time
// (the preload manager's integration lock keeps them apart): a read holds the stream
// lock and may then wait for the object lock.
// The per-frame integration (AwakeThreadLoadedObjects) only tries the integration lock
// and never holds it while it awakes an object, so awaking may resolve pointers (and so
// take the stream lock) freely. It takes an object of a loading-thread batch only once
// the whole batch is read: an awake resolves pointers to other objects of the batch, and
// one that is not read yet would make the frame wait for the stream lock, which the
// loading thread holds for the whole batch. A frame with nothing ready does not touch the
// integration lock at all.

#include "PlatformDependent/Win/File.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class BaseAllocator;
class Object;
class SerializedFile;

class PersistentManager
{
public:
    // Detach modes: 0 forgets the mapping (unloading, level changes); 1 and 2 also mark
    // the object destroyed in its file, so it is never loaded again. Either way a loaded
    // object becomes a run-time one (it loses its persistent flag).
    static constexpr int kDetachUnload = 0;
    static constexpr int kDetachDestroy = 1;

    // The built-in resources file: its path inside the engine (compared without case)
    // and the options its objects are read with.
    static constexpr const char* kBuiltinResourcesPath = "library/quarn default resources";
    static constexpr int kBlockSize = 16384;
    // ReservePersistentIDs: file objects continue above this ID.
    static constexpr std::int32_t kReservedPersistentIDs = 10000;
    // AwakeThreadLoadedObjects reports an awake that takes longer than this.
    static constexpr double kLongActivationSeconds = 0.030;

    // The manager of the program: becomes the one GetPersistentManager answers, and
    // records the calling thread as the main thread.
    explicit PersistentManager(int cacheBlocks);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // The path table. Without one (the base) no path has an index.
    virtual int ExternalReferenceToFileIndex(const ExternalReference& reference, bool create);
    // Index of the path compared without letter case; -1 when absent unless create.
    virtual int PathToFileIndex(const std::string& path, bool create);
    // The path as first given; empty for an unknown index.
    virtual std::string FileIndexToPathName(int index);
    virtual ExternalReference FileIndexToExternalReference(int index);

    // Files and paths. A path equal to the logical path (without case) stands for the
    // actual path; every other path is taken relative to the data folder.
    void SetPathRemap(const std::string& logicalPath, const std::string& actualPath);
    std::string RemapToAbsolutePath(const std::string& path);
    // The open file, opened on demand; null when the path is empty or no file opens.
    SerializedFile* FileOfIndex(int index);
    SerializedFile* FileOfPath(const std::string& path);
    // `openFile`, when given, is the file already open for reading: the stream reads through
    // it instead of opening the file once more, and closes it with the stream.
    bool OpenDiskStream(const std::string& name, const std::string& filePath, std::unique_ptr<File> openFile = nullptr);
    void OpenMemoryStream(const std::string& name, std::uint8_t** blocks, std::int64_t storeSize,
                          std::int64_t headerOffset);
    void CloseFile(const std::string& path);
    bool HasOpenFile(const std::string& path);
    bool IsOpenedStreamName(const std::string& name);

    // Identifiers.
    std::int32_t InstanceIDForPathAndFileID(const std::string& path, std::int32_t pathID);
    // Pointers of the file being read (the top of the active files).
    virtual std::int32_t LocalFileIDToInstanceID(std::int32_t fileID, std::int32_t pathID);
    // Pointers of the file being written; false when the object is in no file.
    virtual bool InstanceIDToLocalFileID(std::int32_t instanceID, std::int32_t& fileID, std::int32_t& pathID);
    // True when the instance ID names an object of a data file (loaded or not).
    bool IsFileInstanceID(std::int32_t instanceID);
    std::string PathOfInstanceID(std::int32_t instanceID);
    // -1 when the ID has no file, the file does not open, or its entry is missing.
    int StoredClassIDOf(std::int32_t instanceID);
    virtual bool CanLoadObject(std::int32_t instanceID);
    void PathIDsOfPath(const std::string& path, std::vector<std::int32_t>& pathIDs);
    // Every object of the file, stored or loaded, in ascending ID, each once.
    void InstanceIDsOfPath(const std::string& path, std::vector<std::int32_t>& instanceIDs);
    int CountObjectsOfPath(const std::string& path);
    void LoadedInstanceIDsOfPath(const std::string& path, std::set<std::int32_t>& instanceIDs);
    // File objects given out later get IDs above 10000, run-time objects below -10000.
    void ReservePersistentIDs();

    // Main thread: the object, read and awoken when needed; null when no file holds it.
    virtual Object* LoadObject(std::int32_t instanceID);
    // Main thread: reads and awakes the objects of the file (all of them when pathIDs is
    // null) that are not loaded yet. 1 when there is no such file, else 0.
    int LoadAllObjectsOfFile(const std::string& path, const std::vector<std::int32_t>* pathIDs = nullptr);
    void RereadObjectFromFile(Object& object);

    // Loading thread: read without awaking and without entering the instance-ID map;
    // the main thread integrates them.
    virtual Object* ReadObjectOnLoadThread(std::int32_t instanceID);
    void ReadObjectsOnLoadThread(const std::vector<std::int32_t>& instanceIDs, bool timedList);
    // With preallocation the objects take IDs first + 2 x path ID and do not belong to
    // the file afterwards. 1 when there is no such file, else 0.
    int ReadFileObjectsOnLoadThread(const std::string& path, const std::vector<std::int32_t>* pathIDs,
                                    bool timedList, bool preallocateIDs, BaseAllocator* loadingAllocator);

    // Main thread integration of loading-thread objects.
    Object* AwakeThreadLoadedObject(std::int32_t instanceID);
    // Integrates from the timed list, in order, until the budget (seconds) is spent, at
    // least one ready object per call. An object is ready once it and the rest of the
    // loading-thread batch that read it are read. Returns at once when nothing is ready or
    // another thread holds the integration lock.
    void AwakeThreadLoadedObjects(double budgetSeconds);
    // Takes the stream lock first, so every queued object is completely read.
    void AwakeAllThreadLoadedObjects();
    // Whether the timed list holds objects; answered without the integration lock.
    bool HasThreadLoadedObjects() const;

    virtual void DetachObjectFromFile(std::int32_t instanceID, int mode);
    // DetachObjectFromFile for each object, holding the locks once for all of them.
    void DetachObjectsFromFile(const std::vector<std::int32_t>& instanceIDs, int mode);
    void DetachObjectsOfPath(const std::string& path);
    // DetachObjectsFromFile for the listed objects whose loaded object does not derive from
    // keptClassID, touching each object once. Every listed object must be loaded: when one
    // is not, nothing is detached and the answer is false.
    bool DetachLoadedObjectsExcept(const std::vector<std::int32_t>& instanceIDs, int keptClassID, int mode);

    // The stream lock, for callers that run several operations as one.
    void Lock() { m_StreamMutex.Lock(); }
    void Unlock() { m_StreamMutex.Unlock(); }

    ThreadID GetMainThread() const { return m_MainThread; }
    const std::string& GetPathRemapLogical() const { return m_RemapLogical; }

protected:
    // For stand-ins that translate pointers on their own (the data writer, tests): they
    // override the pointer operations, are installed with SetPersistentManager and know
    // no files.
    PersistentManager();

    Mutex& GetStreamMutex() { return m_StreamMutex; }

private:
    // Under the stream lock: the file's known IDs whose objects are loaded.
    void AppendLoadedInstanceIDs(int fileIndex, std::vector<std::int32_t>& out);
    static void InsertSorted(std::vector<std::int32_t>& instanceIDs, std::set<std::int32_t>& out);
    // Ascending, each once.
    static void SortAndDropRepeats(std::vector<std::int32_t>& instanceIDs);
    // Under the stream lock; loaded is the object's live object or null.
    void DetachLocked(std::int32_t instanceID, int mode, Object* loaded);
    struct FileSlot
    {
        std::unique_ptr<SerializedFile> file;
        // Local file ID in that file -> file index, and back; the file itself (ID 0) has no entry.
        std::unordered_map<std::int32_t, int> localToIndex;
        std::unordered_map<int, std::int32_t> indexToLocal;
    };

    struct IntegrationNode
    {
        IntegrationNode(std::int32_t id, std::uint32_t readBatch) : instanceID(id), batch(readBatch) {}
        std::int32_t instanceID = 0;
        // Set by the reading thread before it marks the node fully read; other threads read
        // it only once they see the mark.
        Object* object = nullptr;
        // Set last, in release order, so a node of the on-demand list is marked without the
        // integration lock; read under the lock.
        std::atomic<bool> fullyRead{false};
        // The loading-thread batch that read it; 0 for a single read.
        std::uint32_t batch = 0;
    };
    typedef std::list<IntegrationNode, NodePoolAllocator<IntegrationNode>> IntegrationList;
    struct NodeLocation
    {
        IntegrationList* list;
        IntegrationList::iterator node;
    };
    // Where each queued object's node is. Its nodes come from the integration pools like
    // the lists' nodes: the loading thread queues a whole level and the main thread takes
    // it apart, and heap nodes would be made in one thread's heap and freed from the other's.
    typedef std::unordered_map<std::int32_t, NodeLocation, std::hash<std::int32_t>, std::equal_to<std::int32_t>,
                               NodePoolAllocator<std::pair<const std::int32_t, NodeLocation>>>
        QueuedMap;

    FileSlot& SlotOf(int index);
    SerializedFile* OpenFileOfIndex(int index);
    void BuildFileIDMapping(int index, SerializedFile& file);
    // Under the stream lock: room in the remapper for the keys of a stream just opened.
    void ReserveKeysOfStream(int index, const SerializedFile& file);
    bool AcceptsReferencePath(const std::string& path);
    void PushActiveFile(int index) { m_ActiveFiles.push_back(index); }
    void PopActiveFile() { m_ActiveFiles.pop_back(); }

    // Under the stream lock: reads the object into a new node of the chosen list. The
    // loading-thread preparation runs when the caller is not the main thread (asked
    // once per batch: the thread query is a system call).
    Object* ReadIntoIntegrationList(std::int32_t instanceID, int fileIndex, std::int32_t pathID, bool enterBeingRead,
                                    bool offMainThread);
    // Under the stream lock.
    bool IsQueued(std::int32_t instanceID);
    // Under the integration lock, after every change of the queue's index.
    void NoteQueueSize();
    // Room in the queue's index for a batch of this many more objects, so that it does not
    // grow step by step while the batch is read.
    void ReserveQueueRoom(std::size_t count);
    // Under the stream lock: a batch of loading-thread reads (ReadObjectsOnLoadThread,
    // ReadFileObjectsOnLoadThread) is open for the scope. Nested batches join the
    // outermost one.
    class LoadThreadBatch
    {
    public:
        explicit LoadThreadBatch(PersistentManager& manager);
        ~LoadThreadBatch();
        LoadThreadBatch(const LoadThreadBatch&) = delete;
        LoadThreadBatch& operator=(const LoadThreadBatch&) = delete;

    private:
        PersistentManager& m_Manager;
    };
    // Under the integration lock.
    bool IsReadyForTimedIntegration(const IntegrationNode& node) const;
    // Under the integration lock, after every change of the timed list, of a node's
    // fully-read mark or of the open batch: refreshes the answers read without the lock.
    void RefreshTimedListState();
    // Under the integration lock: unlinks the node and enters its object into the map.
    // Null when another object holds the ID already (the read copy is dropped).
    Object* TakeNodeAndRegister(QueuedMap::iterator queued);
    // Entered with the integration lock held (once) and a fully read node: takes the node,
    // leaves the lock, then checks and awakes the object. The object already registered
    // under its ID when the read copy was dropped.
    Object* AwakeQueuedAndUnlock(QueuedMap::iterator queued);
    // Main thread: the object's consistency check, then its awake.
    void AwakeReadObject(Object& object, int mode);
    void DeleteQueuedObjects();

    int m_CacheBlocks = 2;
    std::vector<FileSlot> m_Files;
    std::string m_RemapLogical;
    std::string m_RemapActual;
    std::vector<int> m_ActiveFiles;
    std::unique_ptr<Remapper> m_Remapper;
    // The files' stored type trees, shared between files that store the same bytes.
    TypeTreeCache m_TypeTrees;

    NodePools m_IntegrationPools;
    IntegrationList m_TimedList;
    IntegrationList m_OnDemandList;
    QueuedMap m_Queued;
    // Changed only under both the stream lock and the integration lock (the destructor
    // aside), so a holder of either lock may read it.
    std::set<std::int32_t> m_BeingRead;
    bool m_UseTimedList = false;
    // The batch being read (0 when none), under the integration lock; the nesting depth
    // and the last batch number given out, under the stream lock.
    std::uint32_t m_OpenBatch = 0;
    std::uint32_t m_LastBatch = 0;
    int m_BatchDepth = 0;
    // Kept in step with the timed list under the integration lock, read without it: the
    // number of its nodes, and whether its first node is ready for integration.
    std::atomic<std::size_t> m_TimedNodes{0};
    std::atomic<bool> m_TimedFrontReady{false};
    // The size of the queue's index, kept in step with it under the integration lock.
    std::atomic<std::size_t> m_QueuedObjects{0};

    std::set<std::string> m_StreamNames;

    ThreadID m_MainThread = 0;
    ThreadID m_PreviousMainThread = 0;
    bool m_Installed = false;

    Mutex m_StreamMutex;
    Mutex m_IntegrationMutex;
    Mutex m_StreamNamesMutex;
};

// Null while none is installed.
PersistentManager* GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);
