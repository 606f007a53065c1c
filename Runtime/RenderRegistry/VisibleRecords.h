#pragma once
// The pool of visibility records that cameras share, and the counters of the culling and
// rendering in progress.

#include "Runtime/RenderRegistry/BaseRenderer.h"

// A record from the pool for a node without one: refreshed in full, stored in the node,
// and the renderer is told it became visible. The caller takes the first reference.
VisibleRecord* CreateVisibleRecord(SceneNode& node);
// Refreshes the matrix and bounds the record's flags mark as stale.
void RefreshVisibleRecord(VisibleRecord& record);
// The node's record, made when it has none and refreshed otherwise.
VisibleRecord& GetFreshVisibleRecord(SceneNode& node);
// The same with one more reference, which the caller drops with ReleaseVisibleRecord.
VisibleRecord& AcquireVisibleRecord(SceneNode& node);
// Drops one reference; the last one returns the record to the pool and, unless the
// renderer already left the Scene, tells it that it became invisible.
void ReleaseVisibleRecord(VisibleRecord& record);
// Pooled records alive.
int GetLiveVisibleRecordCount();

// Non-zero while a cull or a camera render is under way.
int GetRenderingCount();
void IncrementRenderingCount();
void DecrementRenderingCount();

// The record whose renderer is being drawn or is becoming visible; null otherwise.
VisibleRecord* GetCurrentVisibleRecord();
void SetCurrentVisibleRecord(VisibleRecord* record);
// The renderer of the current record; null when there is none or its owner left.
BaseRenderer* GetCurrentRenderedRenderer();
