/*
 * Keeps a moving transform's path as a ring of timed points and draws it as a strip. A move only
 * sets m_Moved; UpdateSceneRegistration then drops expired points, samples the position and
 * decides whether there is enough trail to render, and Render turns the stored points into
 * geometry. Both share m_CachedBounds: the update grows it by the newest point, and a successful
 * draw replaces it with the bounds of what was built.
 */
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Behaviours/DelayedCallManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(TrailRenderer)
IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

TrailRenderer::TrailRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode)
{
    // Stays hidden until UpdateSceneRegistration counts more than two points.
    SetRenderable(false);
}

TrailRenderer::~TrailRenderer() = default;

void TrailRenderer::InitializeClass()
{
    REGISTER_MESSAGE(TrailRenderer, kTransformChanged, OnTransformChanged, int);
}

void TrailRenderer::Reset()
{
    Super::Reset();
    for (ColorRGBA32& color : m_Colors.colors)
        color = ColorRGBA32{255, 255, 255, 255};
    m_Colors.colors[4].a = 0;
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    m_Moved = true;
    m_Count = 0;
    m_Head = 0;
}

void TrailRenderer::OnTransformChanged(int changes)
{
    Renderer::OnTransformChanged(changes);
    // Sampling waits for the next UpdateSceneRegistration, so several moves before it add at most
    // one point.
    m_Moved = true;
}

void TrailRenderer::PushNewest(const Vector3f& position, float time)
{
    if (static_cast<std::size_t>(m_Count) == m_Points.size())
    {
        // Unroll the ring into a twice larger one, newest first.
        std::vector<TimedPoint> grown(std::max<std::size_t>(8, 2 * m_Points.size()));
        for (int i = 0; i < m_Count; ++i)
            grown[static_cast<std::size_t>(i)] = m_Points[Slot(i)];
        m_Points.swap(grown);
        m_Head = 0;
    }
    // The head steps backwards and wraps: after the first growth to 8 slots it goes from 0 to 7,
    // then to 6. Growing an empty ring first keeps the modulo from dividing by zero.
    m_Head = (m_Head + m_Points.size() - 1) % m_Points.size();
    m_Points[m_Head] = TimedPoint{position, time};
    ++m_Count;
}

void TrailRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    // Points are ordered by age, so the loop can stop at the first one young enough. With m_Time
    // 5, a point recorded at 2 goes once the time passes 7.
    while (m_Count > 0 && GetPointTime(m_Count - 1) + m_Time < now)
        PopOldest();

    if (m_Moved)
    {
        if (Transform* transform = GetTransform())
        {
            const Vector3f position = transform->GetPosition();
            if (m_Count == 0 || SquaredLength(GetPoint(0) - position) > m_MinVertexDistance * m_MinVertexDistance)
                PushNewest(position, now);
        }
        if (m_Count > 0)
        {
            MinMaxAABB bounds;
            bounds.FromAABB(m_CachedBounds);
            bounds.Encapsulate(GetPoint(0));
            m_CachedBounds.FromMinMaxAABB(bounds);
        }
    }
    UpdateSceneBounds();

    if (m_Count > 2)
    {
        SetRenderable(true);
        // State 1 is armed, 2 is armed with a trail long enough to show. Only 2 leads to
        // destruction below, so an armed object that has not moved yet is kept.
        if (m_Autodestruct != 0)
            m_Autodestruct = 2;
    }
    else
    {
        if (m_Autodestruct == 2 && IsWorldPlaying())
            DestroyAfterDelay(GetGameObject(), -100.0f);
        SetRenderable(false);
    }
    // Points age even while the transform rests, so the renderer must stay queued.
    SetChangedListMembership(true);
    m_Moved = false;
}

void TrailRenderer::GetWorldAABB(AABB& box)
{
    box = m_CachedBounds;
}

void TrailRenderer::GetLocalAABB(AABB& box)
{
    box = m_CachedBounds;
    if (Transform* transform = GetTransform())
        box = InverseTransformAABBByQuaternion(box, transform->GetRotation(), transform->GetPosition());
}

void TrailRenderer::Render(int)
{
    if (m_Count < 2)
        return;
    m_DrawPoints.resize(static_cast<std::size_t>(m_Count));
    for (int i = 0; i < m_Count; ++i)
        m_DrawPoints[static_cast<std::size_t>(i)] = GetPoint(i);
    // The ribbon always starts at the object.
    if (Transform* transform = GetTransform())
        m_DrawPoints[0] = transform->GetPosition();
    // The gradient pointer goes into a copy, which leaves m_Parameters as it was.
    LineParameters parameters = m_Parameters;
    parameters.gradient = &m_Colors;
    MinMaxAABB built;
    if (!DrawLineStrip(parameters, m_DrawPoints.data(), m_Count, built))
        return;
    m_CachedBounds.FromMinMaxAABB(built);
    // The wider end pads the box on every axis: widths 1 and 0.5 add 1 to each extent.
    const float margin = std::max(m_Parameters.startWidth, m_Parameters.endWidth);
    m_CachedBounds.m_Extent += Vector3f::one * margin;
}
