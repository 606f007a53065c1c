// QuarnEngine.Font and TextMesh. A font's material and a text mesh's font are stored as the
// wrapper's instance ID whatever it names; reading them back resolves the reference as its
// own class, so an object of another class reads as none (a text mesh then shows the
// built-in default font).

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Filters/Misc/TextMesh/TextMesh.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
Font& FontOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Font>(self);
}

TextMesh& TextMeshOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<TextMesh>(self);
}

std::int32_t InstanceIDOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? GetScriptWrapperInstanceID(wrapper) : 0;
}
} // namespace

namespace script_bindings
{
MonoObject* Font_get_material(MonoObject* self)
{
    return GetScriptWrapper(FontOf(self).GetDefaultMaterial().Resolve());
}

void Font_set_material(MonoObject* self, MonoObject* value)
{
    PPtr<Material> material;
    material.SetInstanceID(InstanceIDOf(value));
    FontOf(self).SetDefaultMaterial(material);
}

ScriptBool Font_HasCharacter(MonoObject* self, std::uint16_t c)
{
    return ToScriptBool(FontOf(self).HasCharacter(c));
}

Vector2f Font_get_hackedOffset(MonoObject* self)
{
    return FontOf(self).GetHackedOffset();
}

void Font_set_hackedOffset(MonoObject* self, Vector2f value)
{
    FontOf(self).SetHackedOffset(value);
}

MonoString* TextMesh_get_text(MonoObject* self)
{
    return StdStringToScriptString(TextMeshOf(self).GetText());
}

void TextMesh_set_text(MonoObject* self, MonoString* value)
{
    TextMesh& textMesh = TextMeshOf(self);
    textMesh.SetText(ScriptStringToStdString(value));
}

MonoObject* TextMesh_get_font(MonoObject* self)
{
    return GetScriptWrapper(TextMeshOf(self).GetFont());
}

// The mesh keeps its old layout until the text mesh next lays its text out.
void TextMesh_set_font(MonoObject* self, MonoObject* value)
{
    PPtr<Font> font;
    font.SetInstanceID(InstanceIDOf(value));
    TextMeshOf(self).SetFont(font);
}
} // namespace script_bindings
