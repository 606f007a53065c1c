#pragma once
// The materials of the engine's own drawing (image copies, lens flares, halos, GUI): each
// made from the program's shader text once, on first need, as a hidden material (hide
// flags 13), and kept for the run. A material that was destroyed (at shutdown) is made
// again on the next need.

#include <string>

class Material;

enum class BuiltinMaterial
{
    kBlitCopy,        // "Hidden/BlitCopy": copies a texture unchanged
    kFlare,           // "__Builtin/Flare"
    kHalo,            // "__Builtin/Halo"
    kGUITexture,      // "__GUI_TEXTURE_SHADER"
    kGUITextureClip,  // "__GUI_SHADER_TEXTURECLIP"
    kGUIClippedText,  // "__GUI_SHADER_TEXTURECLIP_TEXT"
    kCount,
};

// Null only when no material could be made.
Material* GetBuiltinMaterial(BuiltinMaterial which);

// The material of that name in the built-in resource file; null when it holds none.
Material* GetBuiltinMaterialResource(const std::string& name);
