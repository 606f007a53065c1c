// QuarnEngine.Shader: finding shaders by name, keywords, level-of-detail limits, the
// global property values every shader reads, and a shader's static values.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptPropertyNames.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <string>

namespace
{
// The global values live in sheet 0, made when the shader system starts; before that a
// global setter has nowhere to write and changes nothing.
PropertySheet* GlobalSheet()
{
    return GetGlobalPropertySheet(0);
}

// The global texture environment of the property, made with its defaults when the global
// values do not hold the property yet, so that a generation mode or matrix name set
// before any texture is kept for it.
TexEnv* GlobalTexEnv(int id)
{
    PropertySheet* sheet = GlobalSheet();
    return sheet != nullptr ? sheet->GetOrCreateTexEnv(id).texEnv.get() : nullptr;
}

void SetKeyword(MonoString* keyword, bool enable)
{
    const std::string name = ScriptStringToStdString(keyword);
    const int index = GetShaderKeywordIndex(name.c_str());
    if (enable)
        EnableShaderKeyword(index);
    else
        DisableShaderKeyword(index);
}
} // namespace

namespace script_bindings
{
void Shader_ClearAll()
{
    Shader::ReloadAllShaders();
}

MonoObject* Shader_Find(MonoString* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    if (mapper == nullptr)
        return nullptr;
    return GetScriptWrapper(mapper->FindShader(ScriptStringToStdString(name)));
}

ScriptBool Shader_get_isSupported(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<Shader>(self).IsSupported());
}

void Shader_EnableKeyword(MonoString* keyword)
{
    SetKeyword(keyword, true);
}

void Shader_DisableKeyword(MonoString* keyword)
{
    SetKeyword(keyword, false);
}

std::int32_t Shader_get_maximumLOD(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Shader>(self).GetMaximumLOD();
}

void Shader_set_maximumLOD(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<Shader>(self).SetMaximumLOD(value);
}

std::int32_t Shader_get_globalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}

void Shader_set_globalMaximumLOD(std::int32_t value)
{
    Shader::SetGlobalMaximumLOD(value);
}

std::int32_t Shader_get_renderQueue(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Shader>(self).GetRenderQueue();
}

void Shader_SetGlobalColor(MonoString* propertyName, ColorRGBAf color)
{
    const int id = ScriptStringToPropertyName(propertyName);
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetVector(id, Vector4f{color.r, color.g, color.b, color.a});
}

void Shader_SetGlobalFloat(MonoString* propertyName, float value)
{
    const int id = ScriptStringToPropertyName(propertyName);
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetFloat(id, value);
}

void Shader_SetGlobalTexture(MonoString* propertyName, MonoObject* tex)
{
    // The texture is the one argument resolved before the name.
    Texture& texture = ScriptWrapperToNativeOrRaise<Texture>(tex);
    const int id = ScriptStringToPropertyName(propertyName);
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetTexture(id, &texture);
}

void Shader_SetGlobalMatrix(MonoString* propertyName, Matrix4x4f mat)
{
    const int id = ScriptStringToPropertyName(propertyName);
    if (PropertySheet* sheet = GlobalSheet())
        sheet->SetMatrix(id, mat);
}

void Shader_SetGlobalTexGenMode(MonoString* propertyName, std::int32_t mode)
{
    const int id = ScriptStringToPropertyName(propertyName);
    if (TexEnv* environment = GlobalTexEnv(id))
        environment->SetTexGen(mode);
}

void Shader_SetGlobalTextureMatrixName(MonoString* propertyName, MonoString* matrixName)
{
    const int matrixID = ScriptStringToPropertyName(matrixName);
    const int id = ScriptStringToPropertyName(propertyName);
    // The environment reads its matrix from that global property whenever it is applied.
    if (TexEnv* environment = GlobalTexEnv(id))
        environment->SetMatrixProperty(matrixID);
}

void Shader_SetStaticFloat(MonoObject* self, MonoString* propertyName, float value)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ScriptWrapperToNativeOrRaise<Shader>(self).SetStaticFloat(id, value);
}

float Shader_GetStaticFloat(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return ScriptWrapperToNativeOrRaise<Shader>(self).GetStaticFloat(id);
}

void Shader_SetStaticColor(MonoObject* self, MonoString* propertyName, ColorRGBAf color)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ScriptWrapperToNativeOrRaise<Shader>(self).SetStaticColor(id, color);
}

ColorRGBAf Shader_GetStaticColor(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return ScriptWrapperToNativeOrRaise<Shader>(self).GetStaticColor(id);
}

void Shader_SetStaticTexture(MonoObject* self, MonoString* propertyName, MonoObject* tex)
{
    const int id = ScriptStringToPropertyName(propertyName);
    ScriptWrapperToNativeOrRaise<Shader>(self).SetStaticTexture(id, ScriptWrapperToNativeOrNull<Texture>(tex));
}

MonoObject* Shader_GetStaticTexture(MonoObject* self, MonoString* propertyName)
{
    const int id = ScriptStringToPropertyName(propertyName);
    return GetScriptWrapper(ScriptWrapperToNativeOrRaise<Shader>(self).GetStaticTexture(id));
}

std::int32_t Shader_PropertyToID(MonoString* name)
{
    return ScriptStringToPropertyName(name);
}
} // namespace script_bindings
