/*
 * Keeps one material per enumerator, found again by instance ID, and creates it from built-in
 * shader text when the ID no longer resolves. Materials asked for by name come from the built-in
 * resources instead and are not recorded here.
 */
#include "Runtime/Shaders/BuiltinMaterials.h"

#include "External/vexil/Library/BuiltinShaderTexts.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Shaders/Material.h"

#include <array>
#include <cstdint>

namespace
{
// Hidden from scripts and never saved or unloaded with a scene.
constexpr int kHiddenMaterialFlags = 13;

// Indexed by BuiltinMaterial, so the order must follow the enum. An enumerator added without a
// name here still compiles and leaves a null entry.
constexpr std::array<const char*, static_cast<int>(BuiltinMaterial::kCount)> kShaderNames = {
    "Hidden/BlitCopy",      "__Builtin/Flare",          "__Builtin/Halo",
    "__GUI_TEXTURE_SHADER", "__GUI_SHADER_TEXTURECLIP", "__GUI_SHADER_TEXTURECLIP_TEXT",
};

// Instance IDs, so that a material destroyed at shutdown is noticed and made anew.
std::array<std::int32_t, static_cast<int>(BuiltinMaterial::kCount)> gMaterialIDs = {};
} // namespace

Material* GetBuiltinMaterial(BuiltinMaterial which)
{
    const int index = static_cast<int>(which);
    if (index < 0 || index >= static_cast<int>(BuiltinMaterial::kCount))
        return nullptr;
    if (Material* material = dynamic_instanceID_cast<Material>(gMaterialIDs[index]))
        return material;
    const char* text = FindBuiltinShaderText(kShaderNames[index]);
    Material* material = text != nullptr ? Material::CreateWithString(text, kHiddenMaterialFlags) : nullptr;
    // Storing 0 after a failure makes the next call try again.
    gMaterialIDs[index] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Material* GetBuiltinMaterialResource(const std::string& name)
{
    return GetBuiltinResources().GetResource<Material>(name);
}
