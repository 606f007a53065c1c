/*
 * Finds the visibility records one camera sees and keeps them referenced from one cull to the
 * next. Cull lets the Scene call Visit, sorts the gathered records by address and walks them
 * against the set held from last time, so that newcomers gain a reference and those no longer seen
 * are released. The new set stays held until the next Cull or Flush. Living cullers share one
 * list, through which FlushAllCullers reaches them.
 */
#include "Runtime/RenderRegistry/Culler.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
const char* const kFlushWarning =
    "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";

std::vector<Culler*>& AllCullers()
{
    // Built on first use, so a culler constructed during static initialisation finds it ready.
    static std::vector<Culler*> cullers;
    return cullers;
}

void SendWillRenderObject(BaseRenderer& renderer)
{
    // A cross-cast: BaseRenderer does not derive from Component, so a renderer that is no
    // component gives null and gets no message.
    Component* component = dynamic_cast<Component*>(&renderer);
    if (component == nullptr)
        return;
    if (GameObject* gameObject = component->GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageToComponents(kWillRenderObject, data);
    }
}
} // namespace

// A merge sort over the ascending runs already present. Addresses 3 5 1 4 2 form runs [0,2) [2,4)
// [4,5); the first pass gives 1 3 4 5 | 2, the second 1 2 3 4 5. `runs` and `sorted` are scratch
// whose capacity the caller can reuse.
void SortRecordsByAddress(std::vector<VisibleRecord*>& records, std::vector<RecordRun>& runs,
                          std::vector<VisibleRecord*>& sorted)
{
    runs.clear();
    std::size_t begin = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
    {
        if (records[i] < records[i - 1])
        {
            runs.push_back({begin, i});
            begin = i;
        }
    }
    if (runs.empty())
        return; // Already in order (or empty).
    runs.push_back({begin, records.size()});

    // Merges neighbouring runs pairwise until one is left: as many passes as the run
    // count has binary digits.
    sorted.resize(records.size());
    while (runs.size() > 1)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < runs.size(); i += 2)
        {
            const RecordRun first = runs[i];
            // An odd run out is merged with an empty one, which copies it to `sorted`; without
            // that the swap below would lose it.
            const RecordRun second = i + 1 < runs.size() ? runs[i + 1] : RecordRun{first.end, first.end};
            const auto at = [&records](std::size_t index) { return records.begin() + static_cast<std::ptrdiff_t>(index); };
            std::merge(at(first.begin), at(first.end), at(second.begin), at(second.end),
                       sorted.begin() + static_cast<std::ptrdiff_t>(first.begin));
            // Overwriting in place works because `kept` never passes `i` and both runs were copied
            // out first.
            runs[kept++] = {first.begin, second.end};
        }
        runs.resize(kept);
        records.swap(sorted);
    }
}

Culler::Culler()
{
    AllCullers().push_back(this);
}

Culler::~Culler()
{
    Flush();
    std::vector<Culler*>& cullers = AllCullers();
    cullers.erase(std::remove(cullers.begin(), cullers.end(), this), cullers.end());
}

void Culler::Visit(void* userData, SceneNode& node, const Plane*, bool isDrawOnce)
{
    Culler& culler = *static_cast<Culler*>(userData);
    if (isDrawOnce)
    {
        // Draw-once renderers are listed only if they already have a record, and take no reference
        // here.
        if (node.visibleRecord != nullptr)
        {
            culler.m_Output->push_back(node.visibleRecord);
            culler.m_AddedDrawOnce = true;
        }
        return;
    }
    culler.m_Current.push_back(&GetFreshVisibleRecord(node));
}

bool Culler::Cull(const Matrix4x4f& worldToClip, std::uint32_t layerMask, const float farOffsets[32],
                  const DrawOnceRendererList* cameraDrawOnce, VisibleList& visibleList)
{
    IncrementRenderingCount();
    // Tested before any member is touched, so a nested call leaves the outer cull's state intact.
    if (m_CullingInProgress)
    {
        ErrorString("Recursive culling with the same camera is not possible");
        DecrementRenderingCount();
        return false;
    }
    m_CullingInProgress = true;
    m_AddedDrawOnce = false;
    m_Output = &visibleList;
    m_Current.clear();

    Scene* scene = GetScene();
    if (layerMask != 0 && scene != nullptr)
    {
        Plane planes[kFrustumPlaneCount];
        ExtractFrustumPlanes(worldToClip, planes);
        scene->CullRenderers(&Culler::Visit, this, planes, layerMask, farOffsets, cameraDrawOnce);
    }

    // Each node is visited once per cull, so the records are distinct; sorting gives the
    // address order that the held set keeps.
    SortRecordsByAddress(m_Current, m_Runs, m_Sorted);
    m_WillRenderObject.clear();
    // Both sets ascend, so one pass pairs them. Held A B D against current B C: B keeps its
    // reference, C gains one, and A and D are released below.
    auto held = m_Held.begin();
    for (VisibleRecord* record : m_Current)
    {
        visibleList.push_back(record);
        if (record->willRenderObject != 0)
            m_WillRenderObject.push_back(record);
        while (held != m_Held.end() && *held < record)
            ++held;
        if (held != m_Held.end() && *held == record)
            *held++ = nullptr; // The reference held carries over.
        else
            ++record->referenceCount;
    }
    // What is left was seen last time and not now.
    for (VisibleRecord* record : m_Held)
        if (record != nullptr)
            ReleaseVisibleRecord(*record);

    // Sent once the references are settled. A handler may take a later renderer out of the Scene,
    // hence the null test for each record.
    for (VisibleRecord* record : m_WillRenderObject)
        if (record->sceneNode != nullptr)
            SendWillRenderObject(*record->sceneNode->renderer);

    m_Held.swap(m_Current);
    m_Current.clear();
    DecrementRenderingCount();
    m_CullingInProgress = false;
    return m_AddedDrawOnce;
}

void Culler::Flush()
{
    if (GetRenderingCount() != 0 && (!m_Held.empty() || (m_Output != nullptr && !m_Output->empty())))
        WarningString(kFlushWarning);
    // Emptied before releasing, so a Flush re-entered from a release finds nothing to release
    // twice.
    std::vector<VisibleRecord*> held;
    held.swap(m_Held);
    for (VisibleRecord* record : held)
        ReleaseVisibleRecord(*record);
    // This is the list given to the last Cull, so it must outlive the culler, whose destructor
    // also flushes.
    if (m_Output != nullptr)
        m_Output->clear();
}

void FlushAllCullers()
{
    if (GetRenderingCount() != 0)
        WarningString(kFlushWarning);
    // A copy: a renderer told it became invisible may end a culler's camera, so each one
    // is flushed only while it is still alive.
    const std::vector<Culler*> cullers = AllCullers();
    for (Culler* culler : cullers)
    {
        const std::vector<Culler*>& alive = AllCullers();
        if (std::find(alive.begin(), alive.end(), culler) != alive.end())
            culler->Flush();
    }
}
