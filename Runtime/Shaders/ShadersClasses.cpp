#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

ENGINE_LIBRARY_CLASSES(Shaders)
{
    RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &Shader::RegisterClass, nullptr, nullptr);
}
