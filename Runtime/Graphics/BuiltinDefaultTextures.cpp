/*
 * Keeps one instance ID per dimension in a zero-filled static array; both accessors share one
 * range check, so no index outside 0 to 6 reaches it.
 */
#include "Runtime/Graphics/BuiltinDefaultTextures.h"

namespace
{
constexpr int kDimensionCount = 7;
int gBuiltinDefaultTextures[kDimensionCount] = {};

bool IsDimension(int dimension)
{
    return dimension >= 0 && dimension < kDimensionCount;
}
} // namespace

int GetBuiltinDefaultTexture(int dimension)
{
    return IsDimension(dimension) ? gBuiltinDefaultTextures[dimension] : 0;
}

void SetBuiltinDefaultTexture(int dimension, int textureID)
{
    if (IsDimension(dimension))
        gBuiltinDefaultTextures[dimension] = textureID;
}
