#pragma once
// Draws a fading ribbon behind its moving transform: it remembers the world positions the
// transform passed, with the time each was recorded, drops those older than m_Time and
// draws from the current position back to the oldest. Armed, it destroys its game object
// once a trail it drew has faded.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Misc/LineRenderers/LineBuilder.h"

#include <cstdint>
#include <vector>

class TrailRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TrailRenderer, Renderer, 96)
    DECLARE_OBJECT_SERIALIZE()

public:
    TrailRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TrailRenderer() override;
    static void InitializeClass();

    void Reset() override;
    // Runs from UpdateChangedRenderers and queues itself again: records and drops points.
    void UpdateSceneRegistration() override;
    void Render(int materialIndex) override;
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;

    // Message handler: the transform moved.
    void OnTransformChanged(int changes);

    int GetPointCount() const { return m_Count; }
    // Newest first.
    Vector3f GetPoint(int index) const { return m_Points[Slot(index)].position; }
    float GetPointTime(int index) const { return m_Points[Slot(index)].time; }
    int GetAutodestructState() const { return m_Autodestruct; }
    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    void SetAutodestruct(bool on) { m_Autodestruct = on ? 1 : 0; }

    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    Gradient m_Colors;
    LineParameters m_Parameters;

private:
    struct TimedPoint
    {
        Vector3f position;
        float time;
    };
    // The ring's slot of the index-th newest point.
    std::size_t Slot(int index) const
    {
        return (m_Head + static_cast<std::size_t>(index)) % m_Points.size();
    }
    void PushNewest(const Vector3f& position, float time);
    void PopOldest() { --m_Count; }

    // A ring of points, the newest at m_Head; it grows by doubling, so recording a point
    // allocates nothing once the trail has reached its length.
    std::vector<TimedPoint> m_Points;
    std::size_t m_Head = 0;
    int m_Count = 0;
    AABB m_CachedBounds;
    std::int32_t m_Autodestruct = 0;
    bool m_Moved = true;
    // The points of one draw, head first.
    std::vector<Vector3f> m_DrawPoints;
};

template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", 0x800);
    transfer.Transfer(m_Parameters.startWidth, "m_StartWidth", 0x800);
    transfer.Transfer(m_Parameters.endWidth, "m_EndWidth", 0x800);
    transfer.Transfer(m_Colors, "m_Colors", 0x800);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    // Stored as a bool: reading true arms a trail not armed yet, so a state of 2 survives.
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "m_Autodestruct");
    if (transfer.IsReading())
        m_Autodestruct = !autodestruct ? 0 : (m_Autodestruct != 0 ? m_Autodestruct : 1);
}
