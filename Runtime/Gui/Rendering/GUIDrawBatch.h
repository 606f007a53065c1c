#pragma once
// While the immediate-mode GUI repaints, its texture and text draws gather into one batch
// so that consecutive draws of the same material, texture, colour, clipping and modelview
// go to the device as one draw. Whatever draws in between by other means, or changes the
// projection or the clip rectangle, draws the gathered geometry first (FlushGUIDrawBatch).

class GUIElementBatch;

// The open batch; null when GUI draws go to the device at once.
GUIElementBatch* GetOpenGUIDrawBatch();
// Draws what the open batch gathered; nothing when none is open.
void FlushGUIDrawBatch();

// Opens the batch for its lifetime when asked and none is open, and draws what it gathered
// when it ends.
class GUIDrawBatchScope
{
public:
    explicit GUIDrawBatchScope(bool open);
    ~GUIDrawBatchScope();
    GUIDrawBatchScope(const GUIDrawBatchScope&) = delete;
    GUIDrawBatchScope& operator=(const GUIDrawBatchScope&) = delete;

private:
    bool m_Opened = false;
};
