// See-through glass: the main texture tinted by the colour and blended over what is
// behind it, drawn just after the other transparent objects.
Shader "Demo/Glass" {
	Properties {
		_Color ("Tint", Color) = (0.5, 0.8, 1, 0.5)
		_MainTex ("Base (RGB) Transparency (A)", 2D) = "white" {}
		_Glow ("Glow", Range (0, 1)) = 0.25
	}
	SubShader {
		Tags { "Queue"="Transparent+1" "RenderType"="Transparent" }
		Pass {
			Name "BASE"
			Lighting Off
			ZWrite Off
			Blend SrcAlpha OneMinusSrcAlpha
			SetTexture [_MainTex] { constantColor [_Color] Combine texture * constant, texture * constant }
		}
	}
}
