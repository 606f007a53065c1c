/*
 * Carries ShaderLab sources inside the program as raw string literals and finds them by name. One
 * constant table pairs each text with its lookup name; GetBuiltinShaderTexts exposes that table as
 * a view, and FindBuiltinShaderText scans it for a single entry. The data is constant and static,
 * so the pointers handed out stay valid until the program ends and must not be freed.
 */
#include "External/vexil/Library/BuiltinShaderTexts.h"

#include <cstring>

namespace
{
// The empty first pass draws with the grey lit material of the subshader. The second pass culls
// front faces, so it adds the back faces, with a red diffuse of (.5,0,0).
const char kDefaultShader[] = R"(Shader "Default" {
	SubShader {
		Lighting on
		Material { Ambient (.5,.5,.5,1) Diffuse (.5,.5,.5,1) Specular (.1,.1,.1) }
		Pass {}
		Pass {
			Material {Diffuse (.5,0,0)}
			Cull Front
			ZWrite On
		}
	}
}
)";

// The bracketed names are properties, read when the state is applied and not when the text is
// parsed, so one parsed block follows changing fog settings.
const char kBaseStateShader[] = R"(Shader "__BaseState__" {
	SubShader {
		Fog { Mode [_FogMode] range [_FogStart], [_FogEnd] density [_FogDensity] Color [_FogColor] }
		Cull Back
		ZTest Lequal
		Lighting Off
		Pass {}
	}
}
)";

// With no depth test, culling, depth writes or blending, each covered pixel is simply replaced by
// the texture.
const char kBlitCopyShader[] = R"(Shader "Hidden/BlitCopy" {
	Properties { _MainTex ("", any) = "" {} }
	SubShader {
		Pass {
			ZTest Always Cull Off ZWrite Off
			Fog { Mode Off }
			SetTexture [_MainTex] { combine texture }
		}
	}
	Fallback Off
}
)";

// Blend One One adds the flare to the screen, so black texels change nothing. ColorMask RGB leaves
// the destination alpha as it was.
const char kFlareShader[] = R"(Shader "__Builtin/Flare" {
	SubShader {
		Tags {"RenderType"="Overlay"}
		ZWrite Off ZTest Always
		Fog {Mode Off}
		Cull Off
		Blend One One
		ColorMask RGB
		BindChannels {
			Bind "vertex", vertex
			Bind "color", color
			Bind "texcoord", texcoord0
		}
		Pass {
			SetTexture [_FlareTexture] { combine previous * texture }
		}
	}
}
)";

const char kHaloShader[] = R"(Shader "__Builtin/Halo" {
	SubShader {
		Tags {"RenderType"="Overlay"}
		ZWrite off
		Cull off
		Fog { Color (0,0,0,0) }
		Blend OneMinusDstColor One
		AlphaTest Greater 0
		ColorMask RGB
		Pass {
			BindChannels {
				Bind "Vertex", vertex
				Bind "Color", color
				Bind "TexCoord", texcoord0
			}
			SetTexture [_HaloFalloff] { combine primary * texture alpha, texture alpha }
		}
	}
}
)";

const char kGUITextureShader[] = R"(Shader "__GUI_TEXTURE_SHADER" {
	Properties { _MainTex ("Texture", any) = "" {} }
	SubShader {
		Tags {"RenderType"="Overlay"}
		Lighting Off
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off
		ZWrite Off
		Fog { Mode Off }
		ZTest Always
		BindChannels {
			Bind "vertex", vertex
			Bind "color", color
			Bind "TexCoord", texcoord
		}
		Pass {
			SetTexture [_MainTex] {combine primary * texture DOUBLE, primary * texture DOUBLE}
		}
	}
	Fallback off
}
)";

// The first subshader multiplies image and clip alpha in one pass with two texture stages. The
// second uses one texture per pass and builds the product in destination alpha: image alpha .5,
// then clip alpha .5, leaves .25, by which the third pass blends the colour. It therefore needs a
// target that stores alpha.
const char kGUIClipShader[] = R"(Shader "__GUI_SHADER_TEXTURECLIP" {
	Properties { _MainTex ("Texture", Any) = "white" {} }
	SubShader {
		Lighting Off
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off
		ZWrite Off
		Fog { Mode Off }
		ZTest Always
		BindChannels {
			Bind "vertex", vertex
			Bind "color", color
			Bind "TexCoord", texcoord
		}
		Pass {
			SetTexture [_MainTex] { combine primary * texture }
			SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
		}
	}
	SubShader {
		Lighting Off
		Cull Off
		ZWrite Off
		Fog { Mode Off }
		ZTest Always
		BindChannels {
			Bind "vertex", vertex
			Bind "color", color
			Bind "TexCoord", texcoord
		}
		Pass {
			ColorMask A
			SetTexture [_MainTex] { combine primary * texture }
		}
		Pass {
			ColorMask A
			Blend DstAlpha Zero
			SetTexture [_GUIClipTexture] { combine texture, texture alpha }
		}
		Pass {
			ColorMask RGB
			Blend DstAlpha OneMinusDstAlpha
			SetTexture [_MainTex] { combine primary * texture }
		}
	}
}
)";

// Colour comes from _Color and the texture gives only alpha, so a glyph texture needs to hold
// nothing but coverage.
const char kGUIClipTextShader[] = R"(Shader "__GUI_SHADER_TEXTURECLIP_TEXT" {
	Properties { _MainTex ("Texture", 2D) = "white" {} }
	SubShader {
		Lighting Off
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off
		ZWrite Off
		Fog { Mode Off }
		ZTest Always
		Pass {
			SetTexture [_MainTex] { ConstantColor [_Color] combine constant, constant * texture alpha }
			SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
		}
	}
	SubShader {
		Lighting Off
		Cull Off
		ZWrite Off
		Fog { Mode Off }
		ZTest Always
		Pass {
			ColorMask A
			SetTexture [_MainTex] { ConstantColor [_Color] combine constant * texture alpha, constant * texture alpha }
		}
		Pass {
			ColorMask A
			Blend DstAlpha Zero
			SetTexture [_GUIClipTexture] { combine previous, previous * texture alpha }
		}
		Pass {
			ColorMask RGB
			Blend DstAlpha OneMinusDstAlpha
			SetTexture [_MainTex] { ConstantColor [_Color] combine constant * texture alpha }
		}
	}
}
)";

// Each key repeats the name inside its shader text and has to be kept equal to it by hand. A new
// text is found only once it has a row here.
const BuiltinShaderText kBuiltinShaderTexts[] = {
    {"Default", kDefaultShader},
    {"__BaseState__", kBaseStateShader},
    {"Hidden/BlitCopy", kBlitCopyShader},
    {"__Builtin/Flare", kFlareShader},
    {"__Builtin/Halo", kHaloShader},
    {"__GUI_TEXTURE_SHADER", kGUITextureShader},
    {"__GUI_SHADER_TEXTURECLIP", kGUIClipShader},
    {"__GUI_SHADER_TEXTURECLIP_TEXT", kGUIClipTextShader},
};
} // namespace

std::span<const BuiltinShaderText> GetBuiltinShaderTexts()
{
    return kBuiltinShaderTexts;
}

// The match is exact and case-sensitive, so "default" does not find "Default". The name must not
// be null, since strcmp reads it.
const char* FindBuiltinShaderText(const char* name)
{
    for (const BuiltinShaderText& entry : kBuiltinShaderTexts)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.text;
    }
    return nullptr;
}
