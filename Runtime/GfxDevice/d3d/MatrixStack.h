#pragma once
// A fixed-depth stack of 4x4 matrices: the Direct3D 9 device keeps one for the modelview
// and one for the projection, since Direct3D has no matrix stacks of its own. The stack
// always has a top; overflow and underflow are reported and change nothing.

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    MatrixStack() { Reset(); }

    // One entry, the identity.
    void Reset();
    // Duplicates the top, so the current matrix stays as it is.
    void Push();
    // Drops the top; the base entry is never dropped.
    void Pop();
    void SetTop(const Matrix4x4f& matrix);
    // top := top · matrix, so the argument applies to a vertex first.
    void MultTop(const Matrix4x4f& matrix);
    Matrix4x4f& GetTop() { return m_Entries[m_Count - 1]; }
    const Matrix4x4f& GetTop() const { return m_Entries[m_Count - 1]; }
    int GetCount() const { return m_Count; }

private:
    Matrix4x4f m_Entries[kMaxDepth];
    std::int32_t m_Count = 1;
};
