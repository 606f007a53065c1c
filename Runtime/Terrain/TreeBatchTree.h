#pragma once
// The spatial tree the tree renderer keeps a terrain's trees in: inner nodes split their
// trees by a vertical plane through the middle of their bounds, across the longer of the
// two horizontal sides; leaves hold the trees, up to a leaf size after a build and twice
// that after insertions. Far leaves are drawn whole from a cached billboard mesh, whose
// triangles are sorted for the side of the leaf the camera is on.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/TreeRecords.h"

#include <memory>
#include <vector>

class Mesh;
class TreeRenderPrototype;

// Where a terrain's trees stand in the world, and what they are made of.
struct TreeFrame
{
    Vector3f position = Vector3f::zero;
    Vector3f size = Vector3f::zero;
    const std::vector<TreeRenderPrototype>* prototypes = nullptr;

    Vector3f WorldPosition(const TreeInstance& tree) const;
    // Null for an index outside the prototypes: such a tree is not drawn.
    const TreeRenderPrototype* PrototypeOf(const TreeInstance& tree) const;
    // The prototype's mesh bounds scaled by the tree's width and height, at its place.
    AABB WorldBounds(const TreeInstance& tree, const TreeRenderPrototype& prototype) const;
};

struct TreeBatchNode
{
    // Batch states.
    enum
    {
        kNoBatch = 0,
        kBatchListed = 1,
        // During a render: listed by the previous one and not yet seen by this one.
        kBatchUnseen = -1,
    };

    TreeBatchNode() = default;
    ~TreeBatchNode();
    TreeBatchNode(const TreeBatchNode&) = delete;
    TreeBatchNode& operator=(const TreeBatchNode&) = delete;

    bool IsLeaf() const { return left == nullptr; }
    void DestroyBillboardMesh();

    std::vector<TreeInstance> trees;
    AABB bounds{};
    Mesh* billboardMesh = nullptr;
    int sector = -1;
    int currentSector = -1;
    int batchState = kNoBatch;
    Plane splitPlane{};
    std::unique_ptr<TreeBatchNode> left;
    std::unique_ptr<TreeBatchNode> right;
};

// The trees a build starts from: the ones whose prototype exists, in order.
std::vector<TreeInstance> DrawableTrees(const std::vector<TreeInstance>& trees, const TreeFrame& frame);
// Builds the node over its trees (all drawable): leaves of at most leafSize trees, or of
// more when no plane through their bounds separates them (trees sharing one spot).
void BuildBatchTree(TreeBatchNode& node, const TreeFrame& frame, int leafSize);
// Walks the tree down to its leaf, growing the bounds on the way, and appends it there. The
// leaf's batch mesh is dropped. False when the leaf already holds maximumLeafSize trees;
// the walk's growth of the bounds stays, as the caller rebuilds then.
bool InsertIntoBatchTree(TreeBatchNode& root, const TreeInstance& tree, const TreeFrame& frame,
                         int maximumLeafSize);

// The side of the box the camera is on: 4 when within its x and z range, else 0 to 8 by
// x (0 before it, 2 past it) plus z (0 past it, 6 before it).
int ComputeViewSector(const AABB& box, const Vector3f& camera);
// From the box towards the camera in the sector; zero for sector 4.
Vector3f GetViewSectorDirection(int sector);
// Squared distance from the camera to the box in x and z only.
float SqrDistanceXZ(const Vector3f& camera, const AABB& box);
