#pragma once
// While the immediate-mode GUI repaints, its texture and text draws gather into one batch
// so that consecutive draws of the same material, texture, colour, clipping and modelview
// go to the device as one draw. Whatever draws in between by other means, or changes the
// projection or the clip rectangle, draws the gathered geometry first (FlushGUIDrawBatch).

class GUIElementBatch;

// The open batch; null when GUI draws go to the device at once.
GUIElementBatch* GetOpenGUIDrawBatch();
// Draws what the open batch gathered (nothing when none is open), for a caller that draws
// by other means or changes the device's state: the projection then no longer counts as
// the GUI's whole-pixel one.
void FlushGUIDrawBatch();

// Whether, while the batch is open, the projection is the GUI's pixel matrix laying its
// units one to one on the viewport's whole pixels (set where the GUI loads it; cleared
// when a batch opens or closes and by FlushGUIDrawBatch). Text whose glyph quads lay the
// font's texels on whole units then samples the font unfiltered.
void SetGUIWholePixelProjection(bool wholePixels);
bool IsGUIWholePixelProjection();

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
