#include "Runtime/Shaders/Shader.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/ShaderSystem.h"

IMPLEMENT_OBJECT_CLASS(Shader)
IMPLEMENT_OBJECT_SERIALIZE(Shader)

namespace
{

// Hidden from scripts and never saved or unloaded with a scene.
constexpr int kDefaultShaderHideFlags = 13;

std::int32_t gDefaultShaderID = 0;
} // namespace

Shader::Shader(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode)
{
    EnsureShaderSystem();
}

Shader::~Shader() = default;

Shader* Shader::GetDefault()
{
    if (Shader* shader = dynamic_instanceID_cast<Shader>(gDefaultShaderID))
        return shader;
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (shader == nullptr)
        return nullptr;
    shader->SetHideFlags(kDefaultShaderHideFlags);
    gDefaultShaderID = shader->GetInstanceID();
    return shader;
}

void Shader::ReloadAllShaders()
{
}
