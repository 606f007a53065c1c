/*
 * Keeps a list of points with widths and colours, and draws them as a ribbon through
 * DrawLineStrip. The setters change the stored data, and those that affect geometry go through
 * MarkGeometryChanged so that the bounds get recomputed. Fewer than two points make the renderer
 * not renderable. The world-space flag decides how the points are read: Render and GetWorldAABB
 * apply the transform to local points, while GetLocalAABB applies its inverse to world points.
 */
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_OBJECT_CLASS(LineRenderer)
IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

LineRenderer::LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode)
{
    // There are no points yet; Reset or AwakeAfterLoad turns this on once there are two.
    SetRenderable(false);
}

LineRenderer::~LineRenderer() = default;

void LineRenderer::InitializeClass()
{
    // Older data named the space flag otherwise.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    // Two points are the fewest that make a strip, so the line can be renderable at once.
    m_Positions = {Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{0.0f, 0.0f, 1.0f}};
    m_Parameters.startColor = ColorRGBA32{255, 255, 255, 255};
    m_Parameters.endColor = ColorRGBA32{255, 255, 255, 255};
    SetRenderable(true);
}

void LineRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading fills the points without going through SetVertexCount, so the flag is derived again
    // from their number.
    SetRenderable(m_Positions.size() >= 2);
    if (!HasAwakeMode(mode, AwakeMode::FromFile))
        MarkSceneBoundsDirty();
}

void LineRenderer::MarkGeometryChanged()
{
    MarkSceneBoundsDirty();
    SetChangedListMembership(true);
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    SetDirty();
    MarkGeometryChanged();
    // The negative test has to precede the cast to an unsigned index below.
    if (index < 0 || index >= static_cast<int>(m_Positions.size()))
    {
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", this);
        return;
    }
    m_Positions[static_cast<std::size_t>(index)] = position;
}

void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetVertexCount count may not be negative", this);
        return;
    }
    MarkGeometryChanged();
    // Points below the new count keep their values, and shrinking drops those at the end.
    m_Positions.resize(static_cast<std::size_t>(count), Vector3f::zero);
    SetRenderable(count >= 2);
    SetDirty();
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    SetDirty();
    // The stored points are not converted, only read differently. With the transform moved to (10,
    // 0, 0), a local point (1, 0, 0) draws at (11, 0, 0), and after switching to world space at
    // (1, 0, 0).
    m_UseWorldSpace = worldSpace;
    MarkGeometryChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    SetDirty();
    MarkGeometryChanged();
}

void LineRenderer::SetColors(const ColorRGBA32& start, const ColorRGBA32& end)
{
    // Render copies the parameters on each call, so new colours show at the next draw; the bounds
    // do not depend on them.
    m_Parameters.startColor = start;
    m_Parameters.endColor = end;
}

AABB LineRenderer::PointsBox(const Matrix4x4f* matrix) const
{
    MinMaxAABB bounds;
    // Mapping the points one by one, rather than a finished box, keeps the result tight around
    // them when the matrix rotates.
    for (const Vector3f& point : m_Positions)
        bounds.Encapsulate(matrix != nullptr ? matrix->MultiplyPoint3(point) : point);
    // The loop added nothing in this case, so the box is set explicitly.
    if (m_Positions.empty())
        bounds = MinMaxAABB(Vector3f::zero, Vector3f::zero);
    AABB box;
    box.FromMinMaxAABB(bounds);
    return box;
}

void LineRenderer::GetWorldAABB(AABB& box)
{
    // Local points go to the world through the transform; world points are where they are.
    Transform* transform = GetTransform();
    if (m_UseWorldSpace || transform == nullptr)
    {
        box = PointsBox(nullptr);
        return;
    }
    Matrix4x4f localToWorld;
    transform->GetLocalToWorldMatrixAndType(localToWorld);
    box = PointsBox(&localToWorld);
}

void LineRenderer::GetLocalAABB(AABB& box)
{
    // World points come back through the inverse transform; local points are where they are.
    Transform* transform = GetTransform();
    if (!m_UseWorldSpace || transform == nullptr)
    {
        box = PointsBox(nullptr);
        return;
    }
    // The inverse is applied to the points themselves, so the local box fits them and is not a
    // converted world box.
    Matrix4x4f localToWorld, worldToLocal;
    transform->GetLocalToWorldMatrixAndType(localToWorld);
    InvertMatrix4x4Full(localToWorld, worldToLocal);
    box = PointsBox(&worldToLocal);
}

void LineRenderer::Render(int)
{
    const int count = static_cast<int>(m_Positions.size());
    // BuildLineStrip divides by count - 1, so a single point must not get that far.
    if (count < 2)
        return;
    // World-space points draw as they are; local ones go through the transform's matrix,
    // built once for all of them (the same matrix the bounds use).
    const Vector3f* points = m_Positions.data();
    Transform* transform = GetTransform();
    if (!m_UseWorldSpace && transform != nullptr)
    {
        Matrix4x4f localToWorld;
        transform->GetLocalToWorldMatrixAndType(localToWorld);
        m_WorldPoints.resize(m_Positions.size());
        for (std::size_t i = 0; i < m_Positions.size(); ++i)
            m_WorldPoints[i] = localToWorld.MultiplyPoint3(m_Positions[i]);
        // Points now refers to the member buffer, which must not be resized until DrawLineStrip
        // has returned.
        points = m_WorldPoints.data();
    }
    LineParameters parameters = m_Parameters;
    parameters.gradient = nullptr;
    // DrawLineStrip needs a box to grow, but the renderer's bounds come from PointsBox, so this
    // one is dropped.
    MinMaxAABB unused;
    DrawLineStrip(parameters, points, count, unused);
}
