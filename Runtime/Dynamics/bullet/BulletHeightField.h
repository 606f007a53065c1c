#pragma once
// The kit's height fields on Bullet: the samples in the order Bullet's terrain shape reads
// them (its grid width runs along the field's rows, x; its length along the columns, z), and
// the shapes standing on them, which a block replacement refreshes.

#include "Runtime/Dynamics/PhysicsKit.h"

#include <cstdint>
#include <vector>

class BulletShape;

class PhysicsHeightField
{
public:
    int rows = 0;
    int columns = 0;
    // Sample (row, column) at column * rows + row.
    std::vector<std::int16_t> samples;
    std::uint16_t materialIndex = 0;
    std::vector<BulletShape*> shapes;
    // Released by its owner while shapes still stood on it: it goes with the last of them.
    bool released = false;
};
