/*
 * Places rectangles on one canvas by cutting it up with a binary tree, then turns placements into
 * normalized coordinates. PackAtlasItems derives a canvas size from the summed area, resets the
 * root and inserts the items; when one finds no room, it changes the canvas or the item sizes and
 * starts over with an empty tree. Item leaves point into that tree, so AtlasItemUVRect needs a
 * successful pack and a root not reset or destroyed since.
 */
#include "Runtime/Graphics/AtlasPacking.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Atlas sides are far below 2^30; the clamp only keeps absurd paddings from converting
// out of the int range.
int TruncateSplit(float extent, bool align)
{
    const float limited = std::clamp(extent, -1073741824.0f, 1073741824.0f);
    // The cast drops the fraction; align then rounds up to a multiple of 4, so 102 becomes 104 and
    // 104 stays.
    int k = static_cast<int>(limited);
    if (align)
        k = (k + 3) & ~3;
    return k;
}

// v itself when it is a power of two, else the next one up; values up to the cap only.
std::int64_t NextPowerOfTwoAtMost(std::int64_t value, std::int64_t cap)
{
    std::int64_t power = 1;
    while (power < value && power < cap)
        power <<= 1;
    return std::min(power, cap);
}

constexpr int kMaximumShrinkPasses = 100;
} // namespace

void AtlasPackNode::Reset(const Rectf& rect)
{
    // The first child's subtree goes first, then the second's.
    m_Children[0].reset();
    m_Children[1].reset();
    m_Rect = rect;
    m_Taken = false;
}

AtlasPackNode* AtlasPackNode::Insert(float w, float h, float padding, bool align)
{
    // Children are created in pairs, so testing the first is enough.
    if (m_Children[0] != nullptr)
    {
        if (AtlasPackNode* leaf = m_Children[0]->Insert(w, h, padding, align))
            return leaf;
        return m_Children[1]->Insert(w, h, padding, align);
    }
    if (m_Taken || m_Rect.width < w || m_Rect.height < h)
        return nullptr;

    const float dw = m_Rect.width - w;
    const float dh = m_Rect.height - h;
    if ((dw <= 2.0f * padding && dh <= 2.0f * padding) || (align && dw < 4.0f && dh < 4.0f))
    {
        m_Taken = true;
        return this;
    }

    // The side with more room is cut. For a 100 × 100 item with padding 2 in 256 × 128, the
    // leftovers are 156 and 28, so the first child is a column 102 wide; the insert below cuts
    // that to 102 × 102, where the 2 pixels left each way end the recursion.
    m_Children[0] = std::make_unique<AtlasPackNode>();
    m_Children[1] = std::make_unique<AtlasPackNode>();
    const Rectf& r = m_Rect;
    if (dh < dw)
    {
        // More room to the right: a column for the rectangle, the rest beside it.
        const int k = TruncateSplit(w + padding, align);
        m_Children[0]->m_Rect = {r.x, r.y, w + padding, r.height};
        m_Children[1]->m_Rect = {r.x + k, r.y, r.width - k, r.height};
    }
    else
    {
        const int k = TruncateSplit(h + padding, align);
        m_Children[0]->m_Rect = {r.x, r.y, r.width, h + padding};
        m_Children[1]->m_Rect = {r.x, r.y + k, r.width, r.height - k};
    }
    return m_Children[0]->Insert(w, h, padding, align);
}

int FloorPowerOfTwo(int value)
{
    // Comparing with half the value keeps the doubling from overflowing: 100 stops at 64 because
    // 64 exceeds 50.
    int power = 1;
    while (power <= value / 2)
        power <<= 1;
    return power;
}

bool PackAtlasItems(std::vector<AtlasPackItem>& items, int maximumSize, int padding, AtlasDXTMode& dxtMode,
                    AtlasPackNode& root, AtlasLayout& layout)
{
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto area = [&](std::size_t i) { return static_cast<std::int64_t>(items[i].width) * items[i].height; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area(a) > area(b); });

    std::int64_t totalArea = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        totalArea += std::max<std::int64_t>(area(i), 0);
    if (totalArea <= 0)
        return false;

    // Three 100 × 100 items sum to 30000: the root is 173, so the width is 256, and 30000 / 256 =
    // 117 gives height 128. This is a first guess; the loop grows it if the items do not fit.
    const std::int64_t root2 = static_cast<std::int64_t>(std::sqrt(static_cast<double>(totalArea)));
    int width = static_cast<int>(NextPowerOfTwoAtMost(root2, maximumSize));
    int height = static_cast<int>(NextPowerOfTwoAtMost(totalArea / width, maximumSize));

    int shrinkCount = 0;
    for (;;)
    {
        root.Reset({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
        const bool align = dxtMode != kAtlasDXTNone;
        bool placedAll = true;
        for (std::size_t i : order)
        {
            AtlasPackItem& item = items[i];
            item.leaf = root.Insert(static_cast<float>(item.width), static_cast<float>(item.height),
                                    static_cast<float>(padding), align);
            if (item.leaf == nullptr)
            {
                placedAll = false;
                break;
            }
        }
        if (placedAll)
            break;

        // The equality tests rely on maximumSize being a power of two: the sides start at or below
        // it and double until they meet it.
        if (width == maximumSize && height == maximumSize)
        {
            for (AtlasPackItem& item : items)
                if (item.width > 4 && item.height > 4)
                {
                    item.width = 3 * item.width / 4;
                    item.height = 3 * item.height / 4;
                }
            ++shrinkCount;
            dxtMode = kAtlasDXTNone;
        }
        // A side stops at the maximum, so the canvas never outgrows it.
        else if (width == maximumSize)
            height *= 2;
        else if (height == maximumSize)
            width *= 2;
        else if (width < height)
            width *= 2;
        else
            height *= 2;

        if (shrinkCount >= kMaximumShrinkPasses)
            return false;
    }
    layout.width = width;
    layout.height = height;
    return true;
}

Rectf AtlasItemUVRect(const AtlasPackItem& item, const AtlasLayout& layout)
{
    const float w = static_cast<float>(layout.width);
    const float h = static_cast<float>(layout.height);
    const Rectf& leaf = item.leaf->GetRect();
    // Padding can make the leaf larger than the item, so the extent uses the item's size: x 128
    // and width 64 on a 512 canvas give u 0.25 and width 0.125.
    const float u = leaf.x / w;
    const float v = leaf.y / h;
    return {u, v, (leaf.x + item.width) / w - u, (leaf.y + item.height) / h - v};
}
