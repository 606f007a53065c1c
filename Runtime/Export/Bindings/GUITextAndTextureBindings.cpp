// QuarnEngine.GUIText and GUITexture. Every call resolves the element (a null or destroyed
// one raises NullReferenceException); object arguments are optional, except the font a
// text stores by instance ID unchecked.

#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
GUIText& TextOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<GUIText>(self);
}

GUITexture& TextureOf(MonoObject* self)
{
    // The reference is used at once by each caller and not kept, so every call checks afresh that
    // the element still exists.
    return ScriptWrapperToNativeOrRaise<GUITexture>(self);
}

// Anchor and alignment are 16-bit fields: scripts' values keep their low 16 bits.
std::int16_t LowBits(std::int32_t value)
{
    // Going through unsigned types keeps the bit pattern of negative values: -1 becomes
    // 0xFFFFFFFF, then 0xFFFF, and comes out as -1 again. Values outside the 16-bit range wrap
    // instead of being clamped: 65537 comes out as 1 and 40000 as -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}
} // namespace

namespace script_bindings
{
ColorRGBAf GUITexture_get_color(MonoObject* self)
{
    return TextureOf(self).GetColor();
}

void GUITexture_set_color(MonoObject* self, ColorRGBAf value)
{
    TextureOf(self).SetColor(value);
}

MonoObject* GUITexture_get_texture(MonoObject* self)
{
    return GetScriptWrapper(TextureOf(self).GetTexture());
}

void GUITexture_set_texture(MonoObject* self, MonoObject* value)
{
    // A script null and a wrapper whose texture has been destroyed both arrive as null.
    TextureOf(self).SetTexture(ScriptWrapperToNativeOrNull<Texture>(value));
}

Rectf GUITexture_get_pixelInset(MonoObject* self)
{
    return TextureOf(self).m_PixelInset;
}

void GUITexture_set_pixelInset(MonoObject* self, Rectf value)
{
    // The helper takes the member to write, so that storing the value and marking the element
    // dirty happen together. Assigning the field directly would skip the marking.
    StoreAndMarkDirty(TextureOf(self), &GUITexture::m_PixelInset, value);
}

MonoString* GUIText_get_text(MonoObject* self)
{
    return StdStringToScriptString(TextOf(self).GetText());
}

void GUIText_set_text(MonoObject* self, MonoString* value)
{
    TextOf(self).SetText(ScriptStringToStdString(value));
}

// Reading this property can change the text: when a copy of the material is made, it is stored on
// the text, and later reads then start from that copy.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText& text = TextOf(self);
    Material* material = text.GetMaterial();
    // The built-in resources hold no "Font.mat" today: the look-up then finds nothing.
    if (material == nullptr)
        material = GetBuiltinResources().GetResource<Material>("Font.mat");
    // With neither a material of its own nor a built-in one, the script reads null and the text is
    // left unchanged.
    if (material == nullptr)
        return nullptr;
    // The result may be null or the very material passed in. Only a new, non-null copy is stored
    // below, so a failed copy leaves the text's material in place and the script reads null.
    Material* copy = GetInstantiatedMaterial(material, &text, true);
    if (copy != nullptr && copy != material)
        text.SetMaterial(copy);
    return GetScriptWrapper(copy);
}

void GUIText_set_material(MonoObject* self, MonoObject* value)
{
    TextOf(self).SetMaterial(ScriptWrapperToNativeOrNull<Material>(value));
}

void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* output)
{
    *output = TextOf(self).m_PixelOffset;
}

void GUIText_Internal_SetPixelOffset(MonoObject* self, Vector2f p)
{
    StoreAndMarkDirty(TextOf(self), &GUIText::m_PixelOffset, p);
}

MonoObject* GUIText_get_font(MonoObject* self)
{
    return GetScriptWrapper(TextOf(self).GetFont());
}

void GUIText_set_font(MonoObject* self, MonoObject* value)
{
    // A null wrapper is stored as 0. The wrapper is not resolved to a native font first, as the
    // texture and material setters do with theirs.
    TextOf(self).SetFont(value != nullptr ? GetScriptWrapperInstanceID(value) : 0);
}

std::int32_t GUIText_get_alignment(MonoObject* self)
{
    return TextOf(self).m_Alignment;
}

void GUIText_set_alignment(MonoObject* self, std::int32_t value)
{
    // The number is cut to 16 bits but not checked against the known alignments, so an unknown
    // value is stored as it comes.
    StoreAndMarkDirty(TextOf(self), &GUIText::m_Alignment, LowBits(value));
}

std::int32_t GUIText_get_anchor(MonoObject* self)
{
    return TextOf(self).m_Anchor;
}

void GUIText_set_anchor(MonoObject* self, std::int32_t value)
{
    StoreAndMarkDirty(TextOf(self), &GUIText::m_Anchor, LowBits(value));
}

float GUIText_get_lineSpacing(MonoObject* self)
{
    return TextOf(self).m_LineSpacing;
}

void GUIText_set_lineSpacing(MonoObject* self, float value)
{
    StoreAndMarkDirty(TextOf(self), &GUIText::m_LineSpacing, value);
}

float GUIText_get_tabSize(MonoObject* self)
{
    return TextOf(self).m_TabSize;
}

void GUIText_set_tabSize(MonoObject* self, float value)
{
    StoreAndMarkDirty(TextOf(self), &GUIText::m_TabSize, value);
}
} // namespace script_bindings
