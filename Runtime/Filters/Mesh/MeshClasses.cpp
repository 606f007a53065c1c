/*
 * Registers the Mesh class with the engine library through its RegisterClass function.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"

ENGINE_LIBRARY_CLASSES(Mesh)
{
    RegisterClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr);
}
