// QuarnEngine.Material and MaterialPropertyBlock: property values by name, tags, blending
// two materials, applying passes from scripts, materials made by scripts, and the packed
// property blocks scripts fill for one-off draws.

#include "External/vexil/Library/properties.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptPropertyNames.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Misc/PlayerLoop/LevelLoadRequest.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptPassHooks.h"
#include "Runtime/Shaders/Shader.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
Material& ThisMaterial(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Material>(self);
}

// A material made for a script survives level loads with its shader, as the script object
// that holds it does.
void BindCreatedMaterial(MonoObject* mono, Material* material)
{
    if (material == nullptr)
        return;
    KeepObjectOnLevelLoad(material);
    KeepObjectOnLevelLoad(material->GetShaderPPtr().Resolve());
    if (mono != nullptr)
        BindScriptWrapper(AsScriptWrapper(mono), material);
}

ScriptMaterialPropertyBlock* BlockOf(MonoObject* self)
{
    return self != nullptr ? ReadFirstField<ScriptMaterialPropertyBlock*>(self) : nullptr;
}

void SetBlockOf(MonoObject* self, ScriptMaterialPropertyBlock* block)
{
    WriteFirstField(self, block);
}

// InitBlock and DestroyBlock are public: a script that gave its block back itself gets
// NullReferenceException from the adders instead of a crash.
MaterialPropertyBlock& BlockOrRaise(MonoObject* self)
{
    ScriptMaterialPropertyBlock* block = BlockOf(self);
    if (block == nullptr)
        RaiseNullReference();
    return block->block;
}
} // namespace

namespace script_bindings
{
MonoObject* Material_get_shader(MonoObject* self)
{
    return GetScriptWrapper(ThisMaterial(self).GetShader());
}

void Material_set_shader(MonoObject* self, MonoObject* value)
{
    ThisMaterial(self).SetShader(ScriptWrapperToNativeOrNull<Shader>(value));
}

void Material_SetColor(MonoObject* self, MonoString* propertyName, ColorRGBAf color)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ThisMaterial(self).SetColor(id, color);
}

ColorRGBAf Material_GetColor(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return ThisMaterial(self).GetColor(id);
}

void Material_SetTexture(MonoObject* self, MonoString* propertyName, MonoObject* texture)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ThisMaterial(self).SetTexture(id, ScriptWrapperToNativeOrNull<Texture>(texture));
}

MonoObject* Material_GetTexture(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return GetScriptWrapper(ThisMaterial(self).GetTexture(id));
}

void Material_Internal_GetTextureOffset(MonoObject* self, MonoString* propertyName, Vector2f* output)
{
    const int id = ScriptStringToPropertyName(propertyName);
    *output = ThisMaterial(self).GetTextureOffset(id);
}

void Material_Internal_GetTextureScale(MonoObject* self, MonoString* propertyName, Vector2f* output)
{
    const int id = ScriptStringToPropertyName(propertyName);
    *output = ThisMaterial(self).GetTextureScale(id);
}

void Material_Internal_GetTexturePivot(MonoObject* self, MonoString* propertyName, Vector2f* output)
{
    const int id = ScriptStringToPropertyName(propertyName);
    *output = ThisMaterial(self).GetTexturePivot(id);
}

void Material_SetTextureOffset(MonoObject* self, MonoString* propertyName, Vector2f offset)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ThisMaterial(self).SetTextureOffset(id, offset);
}

void Material_SetTextureScale(MonoObject* self, MonoString* propertyName, Vector2f scale)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ThisMaterial(self).SetTextureScale(id, scale);
}

void Material_SetMatrix(MonoObject* self, MonoString* propertyName, Matrix4x4f matrix)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ThisMaterial(self).SetMatrix(id, matrix);
}

Matrix4x4f Material_GetMatrix(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return ThisMaterial(self).GetMatrix(id);
}

void Material_SetFloat(MonoObject* self, MonoString* propertyName, float value)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ThisMaterial(self).SetFloat(id, value);
}

float Material_GetFloat(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return ThisMaterial(self).GetFloat(id);
}

ScriptBool Material_HasProperty(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return ToScriptBool(ThisMaterial(self).HasProperty(id));
}

MonoString* Material_GetTag(MonoObject* self, MonoString* tag, ScriptBool searchFallbacks, MonoString* defaultValue)
{
    // Resolved before any string is made: raising skips destructors.
    const Material& material = ThisMaterial(self);
    const std::string fallback = ScriptStringToStdString(defaultValue);
    const std::string name = ScriptStringToStdString(tag);
    // The engine's flag says whether to stay in the active subshader: the opposite.
    return StdStringToScriptString(material.GetTag(name, searchFallbacks == 0, fallback));
}

void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    Material& from = ThisMaterial(start);
    Material& to = ThisMaterial(end);
    Material& material = ThisMaterial(self);
    // Comparisons with NaN are false, so NaN passes unchanged.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const PropertySheet& fromSheet = from.GetProperties();
    const PropertySheet& toSheet = to.GetProperties();
    material.GetProperties().Lerp(fromSheet, toSheet, t);
}

std::int32_t Material_get_passCount(MonoObject* self)
{
    return ThisMaterial(self).GetPassCount();
}

ScriptBool Material_SetPass(MonoObject* self, std::int32_t pass)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // No exception here: a material that is gone, or a pass its shader lacks, applies
    // nothing and answers false.
    Material* material = ScriptWrapperToNativeOrNull<Material>(self);
    if (material == nullptr || pass < 0 || pass >= material->GetPassCount())
        return ToScriptBool(false);
    if (!IsPassAllowedByQuality(pass, *material))
        return ToScriptBool(false);
    SetupPassLighting(pass, *material);
    return ToScriptBool(material->SetPass(pass));
}

std::int32_t Material_get_renderQueue(MonoObject* self)
{
    return ThisMaterial(self).GetRenderQueue();
}

void Material_set_renderQueue(MonoObject* self, std::int32_t value)
{
    ThisMaterial(self).SetCustomRenderQueue(value);
}

void Material_Internal_CreateWithString(MonoObject* mono, MonoString* contents)
{
    // A null text parses as empty text.
    Material* material = Material::CreateWithString(ScriptStringToStdString(contents), 0);
    BindCreatedMaterial(mono, material);
}

void Material_Internal_CreateWithShader(MonoObject* mono, MonoObject* shader)
{
    Shader& source = ScriptWrapperToNativeOrRaise<Shader>(shader);
    BindCreatedMaterial(mono, Material::CreateWithShader(&source, 0));
}

void Material_Internal_CreateWithMaterial(MonoObject* mono, MonoObject* source)
{
    Material& original = ThisMaterial(source);
    BindCreatedMaterial(mono, Material::CreateWithMaterial(&original, 0));
}

void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* mat)
{
    Material& other = ThisMaterial(mat);
    const PropertySheet& source = other.GetProperties();
    // Resolved before the copy is made: raising skips destructors.
    Material& material = ThisMaterial(self);
    material.SetPropertySheet(std::make_unique<PropertySheet>(source));
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    // A second InitBlock gives the first block back rather than leak it.
    if (ScriptMaterialPropertyBlock* previous = BlockOf(self))
        previous->Release();
    SetBlockOf(self, ScriptMaterialPropertyBlock::Create());
}

void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ScriptMaterialPropertyBlock* block = BlockOf(self);
    if (block == nullptr)
        return;
    // Cleared first, so the script's reference is given back once however often it runs.
    SetBlockOf(self, nullptr);
    block->Release();
}

void MaterialPropertyBlock_AddFloat(MonoObject* self, std::int32_t nameID, float value)
{
    BlockOrRaise(self).AddFloat(nameID, value);
}

void MaterialPropertyBlock_AddVector(MonoObject* self, std::int32_t nameID, Vector4f vector)
{
    BlockOrRaise(self).AddVector(nameID, vector);
}

void MaterialPropertyBlock_AddColor(MonoObject* self, std::int32_t nameID, ColorRGBAf color)
{
    BlockOrRaise(self).AddColor(nameID, color);
}

void MaterialPropertyBlock_AddMatrix(MonoObject* self, std::int32_t nameID, Matrix4x4f matrix)
{
    BlockOrRaise(self).AddMatrix(nameID, matrix);
}

void MaterialPropertyBlock_Clear(MonoObject* self)
{
    BlockOrRaise(self).Clear();
}
} // namespace script_bindings
