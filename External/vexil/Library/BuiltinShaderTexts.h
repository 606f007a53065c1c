#pragma once
// The shader texts the program carries: the error shader, the base render state, and the
// materials of the engine's own drawing (image copies, lens flares, halos, GUI).

#include <span>

struct BuiltinShaderText
{
    const char* name;
    const char* text;
};

// "Default", "__BaseState__", "Hidden/BlitCopy", "__Builtin/Flare", "__Builtin/Halo",
// "__GUI_TEXTURE_SHADER", "__GUI_SHADER_TEXTURECLIP", "__GUI_SHADER_TEXTURECLIP_TEXT".
std::span<const BuiltinShaderText> GetBuiltinShaderTexts();
// The text of that name, or null.
const char* FindBuiltinShaderText(const char* name);
