/*
 * Keeps m_Count from 1 to kMaxDepth, so the index m_Count - 1 stays in range for each read or
 * write of the top.
 */
#include "Runtime/GfxDevice/d3d/MatrixStack.h"

#include "Runtime/Utilities/LogAssert.h"

void MatrixStack::Reset()
{
    m_Count = 1;
    m_Entries[0].SetIdentity();
}

void MatrixStack::Push()
{
    if (m_Count >= kMaxDepth)
    {
        ErrorStringAtLine("Matrix stack full depth reached", 25);
        return;
    }
    m_Entries[m_Count] = m_Entries[m_Count - 1];
    ++m_Count;
}

void MatrixStack::Pop()
{
    if (m_Count < 2)
    {
        ErrorStringAtLine("Matrix stack empty", 36);
        return;
    }
    --m_Count;
}

void MatrixStack::SetTop(const Matrix4x4f& matrix)
{
    m_Entries[m_Count - 1] = matrix;
}

void MatrixStack::MultTop(const Matrix4x4f& matrix)
{
    // The product is built apart because the top is itself an input of the multiplication.
    Matrix4x4f product;
    MultiplyMatrices4x4(product, m_Entries[m_Count - 1], matrix);
    m_Entries[m_Count - 1] = product;
}
