#pragma once
// Culling of the scene's renderers, one culler per camera. A culler holds a reference on
// the visibility record of every renderer its last cull saw, so that a renderer is
// visible while at least one camera sees it.

#include "Runtime/RenderRegistry/Scene.h"

#include <cstdint>
#include <vector>

struct Matrix4x4f;

typedef std::vector<VisibleRecord*> VisibleList;

// A stretch [begin, end) of a record vector whose addresses ascend.
struct RecordRun
{
    std::size_t begin;
    std::size_t end;
};

// Sorts records by address. Records made one after another come from the same pool block
// in address order, so a cull's records are mostly a few long ascending runs; merging the
// runs costs a pass over the records per doubling of run length instead of a full sort.
// runs and sorted are scratch.
void SortRecordsByAddress(std::vector<VisibleRecord*>& records, std::vector<RecordRun>& runs,
                          std::vector<VisibleRecord*>& sorted);

class Culler
{
public:
    Culler();
    // Flushes, then leaves the set of all cullers.
    ~Culler();
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    // Fills visibleList (which the caller emptied) with the culled draw-once renderers,
    // then the regular records in ascending address order, and updates the records held.
    // True when it put any draw-once renderer's record into the list.
    bool Cull(const Matrix4x4f& worldToClip, std::uint32_t layerMask, const float farOffsets[32],
              const DrawOnceRendererList* cameraDrawOnce, VisibleList& visibleList);
    // Releases every record held and empties the output list.
    void Flush();

    const std::vector<VisibleRecord*>& GetHeldRecords() const { return m_Held; }

private:
    static void Visit(void* userData, SceneNode& node, const Plane* planes, bool isDrawOnce);

    // Records found by the cull in progress, then sorted; records held since the last
    // completed cull, sorted by address. Both keep their capacity from frame to frame.
    std::vector<VisibleRecord*> m_Current;
    std::vector<VisibleRecord*> m_Held;
    std::vector<VisibleRecord*> m_WillRenderObject;
    // Scratch for SortRecordsByAddress, kept so a steady frame allocates nothing.
    std::vector<RecordRun> m_Runs;
    std::vector<VisibleRecord*> m_Sorted;
    VisibleList* m_Output = nullptr;
    bool m_CullingInProgress = false;
    bool m_AddedDrawOnce = false;
};

// Empties every culler's results; run before a scene is closed so that no culler refers
// to destroyed renderers.
void FlushAllCullers();
