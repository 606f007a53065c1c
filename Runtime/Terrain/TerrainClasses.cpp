/*
 * Registers the terrain data and terrain collider classes with the engine; only the collider
 * passes an initializer, which hooks up its messages.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

ENGINE_LIBRARY_CLASSES(Terrain)
{
    RegisterClassCallbacks(TerrainData::kClassID, &TerrainData::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(TerrainCollider::kClassID, &TerrainCollider::RegisterClass,
                           &TerrainCollider::InitializeClass, nullptr);
}
