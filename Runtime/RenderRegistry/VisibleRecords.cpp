/*
 * Keeps one pooled record per scene node and shares it by reference count. Creation links node and
 * record, later lookups refresh just the stale parts, and the last release unlinks the node and
 * hands the memory back. The counters and the current record are plain globals without locks, so
 * callers have to serialise their use.
 */
#include "Runtime/RenderRegistry/VisibleRecords.h"

#include "Runtime/Utilities/MemoryPool.h"

#include <new>

namespace
{
MemoryPool& RecordPool()
{
    // Never destroyed: records may be released by cullers that die at exit.
    static MemoryPool& pool = *new MemoryPool(true, "VisibleRecord", sizeof(VisibleRecord), 32 * 1024);
    return pool;
}

int gLiveRecords = 0;
int gRenderingCount = 0;
VisibleRecord* gCurrentRecord = nullptr;
} // namespace

VisibleRecord* CreateVisibleRecord(SceneNode& node)
{
    VisibleRecord* record = new (RecordPool().Allocate()) VisibleRecord();
    record->sceneNode = &node;
    node.visibleRecord = record;
    node.renderer->UpdateVisibleRecord(*record, VisibleRecord::kMatrixDirty | VisibleRecord::kBoundsDirty);
    // Current during the callback, so GetCurrentRenderedRenderer returns this renderer while
    // BecameVisible runs.
    gCurrentRecord = record;
    node.renderer->BecameVisible();
    ++gLiveRecords;
    gCurrentRecord = nullptr;
    return record;
}

void RefreshVisibleRecord(VisibleRecord& record)
{
    // Taken before the update so that exactly these bits are cleared below; other flags, kOrphaned
    // among them, survive.
    const int stale = record.flags & (VisibleRecord::kMatrixDirty | VisibleRecord::kBoundsDirty);
    if (stale == 0)
        return;
    if (record.sceneNode != nullptr)
        record.sceneNode->renderer->UpdateVisibleRecord(record, stale);
    record.flags &= static_cast<std::uint16_t>(~stale);
}

VisibleRecord& GetFreshVisibleRecord(SceneNode& node)
{
    if (node.visibleRecord == nullptr)
        return *CreateVisibleRecord(node);
    RefreshVisibleRecord(*node.visibleRecord);
    return *node.visibleRecord;
}

VisibleRecord& AcquireVisibleRecord(SceneNode& node)
{
    VisibleRecord& record = GetFreshVisibleRecord(node);
    ++record.referenceCount;
    return record;
}

void ReleaseVisibleRecord(VisibleRecord& record)
{
    // A record nobody acquired still has a count of 0, and one release frees it too.
    if (record.referenceCount > 0)
        --record.referenceCount;
    if (record.referenceCount != 0)
        return;
    --gLiveRecords;
    // Read before the destructor runs, since the record's memory is gone afterwards. An orphaned
    // record gives null, so its former node is not touched.
    SceneNode* node = (record.flags & VisibleRecord::kOrphaned) != 0 ? nullptr : record.sceneNode;
    record.~VisibleRecord();
    RecordPool().Deallocate(&record);
    if (node == nullptr)
        return;
    // Unlinked before the callback, so a lookup made from BecameInvisible cannot find the freed
    // record.
    node->visibleRecord = nullptr;
    node->renderer->BecameInvisible();
}

int GetLiveVisibleRecordCount()
{
    return gLiveRecords;
}

int GetRenderingCount()
{
    return gRenderingCount;
}

void IncrementRenderingCount()
{
    ++gRenderingCount;
}

void DecrementRenderingCount()
{
    --gRenderingCount;
}

VisibleRecord* GetCurrentVisibleRecord()
{
    return gCurrentRecord;
}

void SetCurrentVisibleRecord(VisibleRecord* record)
{
    gCurrentRecord = record;
}

BaseRenderer* GetCurrentRenderedRenderer()
{
    if (gCurrentRecord == nullptr || gCurrentRecord->sceneNode == nullptr)
        return nullptr;
    return gCurrentRecord->sceneNode->renderer;
}
