/*
 * Holds the one batch that GUI drawing shares: a scope object opens it, other code reaches it
 * through a file-level pointer, and the whole-pixel flag counts only while that pointer is set.
 */
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"

#include "Runtime/Gui/Rendering/GUIElementBatch.h"

namespace
{
// Kept from repaint to repaint, so that its storage is allocated once.
GUIElementBatch& BatchStorage()
{
    static GUIElementBatch batch;
    return batch;
}

GUIElementBatch* gOpenBatch = nullptr;
bool gWholePixelProjection = false;
} // namespace

GUIElementBatch* GetOpenGUIDrawBatch()
{
    return gOpenBatch;
}

void FlushGUIDrawBatch()
{
    gWholePixelProjection = false;
    if (gOpenBatch != nullptr)
        gOpenBatch->Flush();
}

void SetGUIWholePixelProjection(bool wholePixels)
{
    gWholePixelProjection = wholePixels && gOpenBatch != nullptr;
}

bool IsGUIWholePixelProjection()
{
    return gWholePixelProjection && gOpenBatch != nullptr;
}

GUIDrawBatchScope::GUIDrawBatchScope(bool open)
{
    // A nested scope leaves m_Opened false, so its destructor neither flushes nor closes the batch
    // the outer scope opened.
    if (!open || gOpenBatch != nullptr)
        return;
    gOpenBatch = &BatchStorage();
    gWholePixelProjection = false;
    m_Opened = true;
}

GUIDrawBatchScope::~GUIDrawBatchScope()
{
    if (!m_Opened)
        return;
    gOpenBatch->Flush();
    gOpenBatch = nullptr;
    gWholePixelProjection = false;
}
