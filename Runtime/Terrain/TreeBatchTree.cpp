/*
 * Trees are divided into a binary tree of leaves by world position, so that a leaf's trees can be
 * handled as one group. A build takes trees already filtered to those with a prototype, computes
 * the node's bounds and hands the trees down until the leaves are small enough. Insertion later
 * follows the stored planes with the same side test, widening bounds on the way. The last
 * functions place a camera relative to a box in the horizontal plane.
 */
#include "Runtime/Terrain/TreeBatchTree.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstddef>

namespace
{
// Two opposite corners are enough to enclose a box. Centre 0, extent 1 grown by centre 4, extent 1
// spans -1 to 5, giving centre 2, extent 3.
void GrowBounds(AABB& bounds, const AABB& by)
{
    MinMaxAABB box;
    box.FromAABB(bounds);
    box.Encapsulate(by.m_Center - by.m_Extent);
    box.Encapsulate(by.m_Center + by.m_Extent);
    bounds.FromMinMaxAABB(box);
}

// A point exactly on the plane counts as right. Build and insertion must share this test, or an
// inserted tree could descend to the wrong leaf.
bool OnLeftSide(const Plane& plane, const Vector3f& point)
{
    return plane.GetDistanceToPoint(point) > 0.0f;
}

// Indexed by sector: x varies fastest, and rows run from positive to negative z. Diagonal entries
// are not unit length.
constexpr Vector3f kSectorDirections[9] = {
    {-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, -1}, {0, 0, -1}, {1, 0, -1},
};
} // namespace

Vector3f TreeFrame::WorldPosition(const TreeInstance& tree) const
{
    // The tree's position is a fraction of the terrain size: 0.5 on a side of 200 with the terrain
    // at 100 gives 200.
    return position + Scale(tree.position, size);
}

const TreeRenderPrototype* TreeFrame::PrototypeOf(const TreeInstance& tree) const
{
    if (prototypes == nullptr || tree.index < 0 || static_cast<std::size_t>(tree.index) >= prototypes->size())
        return nullptr;
    // Points into the prototype vector, so it is valid only until that vector reallocates.
    return &(*prototypes)[static_cast<std::size_t>(tree.index)];
}

AABB TreeFrame::WorldBounds(const TreeInstance& tree, const TreeRenderPrototype& prototype) const
{
    const Vector3f scale{tree.widthScale, tree.heightScale, tree.widthScale};
    AABB box;
    // The centre is scaled too, since it is an offset from the tree's own origin.
    box.m_Center = Scale(prototype.bounds.m_Center, scale) + WorldPosition(tree);
    box.m_Extent = Scale(prototype.bounds.m_Extent, scale);
    return box;
}

TreeBatchNode::~TreeBatchNode()
{
    DestroyBillboardMesh();
}

void TreeBatchNode::DestroyBillboardMesh()
{
    if (billboardMesh != nullptr)
        DestroySingleObject(billboardMesh);
    // Clearing the pointer makes a repeated call harmless.
    billboardMesh = nullptr;
}

// BuildBatchTree dereferences each tree's prototype unchecked, so it relies on this filter.
std::vector<TreeInstance> DrawableTrees(const std::vector<TreeInstance>& trees, const TreeFrame& frame)
{
    std::vector<TreeInstance> drawable;
    drawable.reserve(trees.size());
    for (const TreeInstance& tree : trees)
        if (frame.PrototypeOf(tree) != nullptr)
            drawable.push_back(tree);
    return drawable;
}

void BuildBatchTree(TreeBatchNode& node, const TreeFrame& frame, int leafSize)
{
    if (node.trees.empty())
        return;
    // Starts at a real tree, because a default box would pull the origin into the bounds.
    node.bounds = AABB{frame.WorldPosition(node.trees.front()), Vector3f::zero};
    for (const TreeInstance& tree : node.trees)
        GrowBounds(node.bounds, frame.WorldBounds(tree, *frame.PrototypeOf(tree)));
    if (node.trees.size() <= static_cast<std::size_t>(leafSize))
        return;

    Plane plane;
    plane.m_Normal = node.bounds.m_Extent.x > node.bounds.m_Extent.z ? Vector3f{1, 0, 0} : Vector3f{0, 0, 1};
    // With the centre at x = 50 the distance is -50, so a tree at x = 60 measures 10 and goes
    // left, the side of larger coordinates.
    plane.m_Distance = -Dot(plane.m_Normal, node.bounds.m_Center);
    auto left = std::make_unique<TreeBatchNode>();
    auto right = std::make_unique<TreeBatchNode>();
    for (const TreeInstance& tree : node.trees)
        (OnLeftSide(plane, frame.WorldPosition(tree)) ? left : right)->trees.push_back(tree);
    // Trees the plane cannot separate stay together in one leaf; dividing them again would
    // never end.
    if (left->trees.empty() || right->trees.empty())
        return;
    node.splitPlane = plane;
    // The children hold copies by now; an inner node keeps no trees.
    node.trees.clear();
    node.trees.shrink_to_fit();
    BuildBatchTree(*left, frame, leafSize);
    BuildBatchTree(*right, frame, leafSize);
    node.left = std::move(left);
    node.right = std::move(right);
}

bool InsertIntoBatchTree(TreeBatchNode& root, const TreeInstance& tree, const TreeFrame& frame,
                         int maximumLeafSize)
{
    const TreeRenderPrototype* prototype = frame.PrototypeOf(tree);
    if (prototype == nullptr)
        return true;
    const AABB treeBounds = frame.WorldBounds(tree, *prototype);
    const Vector3f position = frame.WorldPosition(tree);
    // An empty root has no meaningful bounds to grow, so it takes the first tree's box instead.
    const bool emptyRoot = root.IsLeaf() && root.trees.empty();
    TreeBatchNode* node = &root;
    while (true)
    {
        if (!emptyRoot)
            GrowBounds(node->bounds, treeBounds);
        if (node->IsLeaf())
            break;
        node = OnLeftSide(node->splitPlane, position) ? node->left.get() : node->right.get();
    }
    // Done before the size check, so the leaf loses its batch even when the insertion is refused.
    node->sector = -1;
    node->DestroyBillboardMesh();
    node->batchState = TreeBatchNode::kNoBatch;
    if (emptyRoot)
    {
        node->trees.push_back(tree);
        node->bounds = treeBounds;
        return true;
    }
    if (node->trees.size() >= static_cast<std::size_t>(maximumLeafSize))
        return false;
    node->trees.push_back(tree);
    return true;
}

int ComputeViewSector(const AABB& box, const Vector3f& camera)
{
    const Vector3f minimum = box.m_Center - box.m_Extent;
    const Vector3f maximum = box.m_Center + box.m_Extent;
    // Past the box in x and before it in z gives 2 + 6 = 8, whose direction is (1, 0, -1).
    const int sx = camera.x > maximum.x ? 2 : (camera.x > minimum.x ? 1 : 0);
    const int sz = camera.z > maximum.z ? 0 : (camera.z > minimum.z ? 3 : 6);
    return sx + sz;
}

Vector3f GetViewSectorDirection(int sector)
{
    return sector >= 0 && sector < 9 ? kSectorDirections[sector] : Vector3f::zero;
}

float SqrDistanceXZ(const Vector3f& camera, const AABB& box)
{
    // Signed gap along one axis, zero inside: centre 10, extent 2 and p = 5 give -3, which squares
    // to 9.
    const auto outside = [](float p, float centre, float extent) {
        const float d = p - centre;
        if (d < -extent)
            return d + extent;
        if (d > extent)
            return d - extent;
        return 0.0f;
    };
    const float dx = outside(camera.x, box.m_Center.x, box.m_Extent.x);
    const float dz = outside(camera.z, box.m_Center.z, box.m_Extent.z);
    return dx * dx + dz * dz;
}
