#pragma once
// Rectangle placement for texture atlases: a binary packing tree over a power-of-two
// canvas that grows, and, when it can grow no further, shrinks the rectangles.

#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

class AtlasPackNode
{
public:
    // Places a w × h rectangle in the subtree and returns the leaf that now holds it, or
    // null. A placed rectangle reserves padding pixels to its right or above; leftovers
    // of up to 2 × padding (with align, also any below 4 pixels both ways) stay with the
    // leaf. With align every split falls on a multiple of 4 pixels from the canvas origin.
    AtlasPackNode* Insert(float w, float h, float padding, bool align);

    // Back to a free leaf covering the rectangle, without children.
    void Reset(const Rectf& rect);

    const Rectf& GetRect() const { return m_Rect; }
    bool IsTaken() const { return m_Taken; }
    const AtlasPackNode* GetFirstChild() const { return m_Children[0].get(); }
    const AtlasPackNode* GetSecondChild() const { return m_Children[1].get(); }

private:
    std::unique_ptr<AtlasPackNode> m_Children[2];
    Rectf m_Rect;
    bool m_Taken = false;
};

// One rectangle to place: its size (reduced in place by the shrink passes) and the leaf
// it ended in.
struct AtlasPackItem
{
    int width = 0;
    int height = 0;
    AtlasPackNode* leaf = nullptr;
};

// DXT mode of a build: every source DXT1, or every source DXT1 or DXT5 with one DXT5 at
// least; sizes that are reduced fall back to none.
enum AtlasDXTMode
{
    kAtlasDXTNone = 0,
    kAtlasDXT1 = 1,
    kAtlasDXT5 = 2,
};

struct AtlasLayout
{
    int width = 0;
    int height = 0;
};

// The largest power of two not above the value (at least 1).
int FloorPowerOfTwo(int value);

// Lays the items out in the root's tree, largest area first, on a canvas no side of which
// exceeds maximumSize (a power of two): first the side lengths from the summed area, then
// passes that grow one side, and at the maximum shrink every item above 4 × 4 to three
// quarters (which also ends DXT mode; align follows DXT mode). False after 100 shrink
// passes, and when the items have no area at all.
bool PackAtlasItems(std::vector<AtlasPackItem>& items, int maximumSize, int padding, AtlasDXTMode& dxtMode,
                    AtlasPackNode& root, AtlasLayout& layout);

// The item's place in normalized coordinates of the canvas: its leaf's corner and its own
// (possibly reduced) size.
Rectf AtlasItemUVRect(const AtlasPackItem& item, const AtlasLayout& layout);
