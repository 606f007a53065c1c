#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Terrain/TerrainData.h"

ENGINE_LIBRARY_CLASSES(Terrain)
{
    RegisterClassCallbacks(TerrainData::kClassID, &TerrainData::RegisterClass, nullptr, nullptr);
}
