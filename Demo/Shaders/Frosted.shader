// Frosted glass: the glass's own pass, borrowed by name, under a second pass that adds a
// glow; at a low level of detail a single pass of the tint alone. Where neither runs, the
// glass shader.
Shader "Demo/Frosted" {
	Properties {
		_Color ("Tint", Color) = (0.9, 0.9, 1, 0.6)
		_MainTex ("Base (RGB) Transparency (A)", 2D) = "white" {}
		_Glow ("Glow", Range (0, 1)) = 0.5
	}
	SubShader {
		LOD 300
		Tags { "Queue"="Transparent+1" }
		UsePass "Demo/Glass/BASE"
		Pass {
			Lighting Off
			ZWrite Off
			Blend One One
			SetTexture [_MainTex] { constantColor [_Color] Combine constant * texture }
		}
	}
	SubShader {
		LOD 100
		Tags { "Queue"="Transparent" }
		Pass {
			Lighting Off
			ZWrite Off
			Blend SrcAlpha OneMinusSrcAlpha
			Color [_Color]
		}
	}
	Fallback "Demo/Glass"
}
