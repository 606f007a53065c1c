#pragma once
// Draws a camera-facing ribbon through a list of points that scripts set, in world space
// or in its transform's space.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Misc/LineRenderers/LineBuilder.h"

#include <vector>

class LineRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LineRenderer, Renderer, 120)
    DECLARE_OBJECT_SERIALIZE()

public:
    LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LineRenderer() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void Render(int materialIndex) override;
    // The points' box, without the line's width.
    void GetWorldAABB(AABB& box) override;
    void GetLocalAABB(AABB& box) override;

    // Logs and stores nothing for an index outside the points.
    void SetPosition(int index, const Vector3f& position);
    // New points are zero; a negative count is refused with an error.
    void SetVertexCount(int count);
    void SetUseWorldSpace(bool worldSpace);
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBA32& start, const ColorRGBA32& end);

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    const LineParameters& GetParameters() const { return m_Parameters; }
    // The scene bounds wait for the next registration update.
    bool AreBoundsDirty() const { return IsSceneBoundsDirty(); }

private:
    void MarkGeometryChanged();
    // The box of the points, each mapped by the matrix when one is given; a line without
    // points is the empty box at the origin.
    AABB PointsBox(const Matrix4x4f* matrix) const;

    bool m_UseWorldSpace = true;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;
    // The points in world space while drawing; kept so that drawing allocates only when
    // the line grows.
    std::vector<Vector3f> m_WorldPoints;
};

template <class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", 0x800);
    transfer.Transfer(m_Parameters, "m_Parameters", 0x800);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}
