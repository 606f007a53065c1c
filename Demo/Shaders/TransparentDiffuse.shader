// The transparent lit shader, which old data and old scripts know as "Alpha/Diffuse".
Shader "Transparent/Diffuse" {
	Properties {
		_Color ("Main Color", Color) = (1, 1, 1, 1)
		_MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
	}
	SubShader {
		Tags { "Queue"="Transparent" }
		Pass {
			ZWrite Off
			Blend SrcAlpha OneMinusSrcAlpha
			Material { Diffuse [_Color] Ambient [_Color] }
			Lighting On
			SetTexture [_MainTex] { Combine texture * primary DOUBLE, texture * primary }
		}
	}
}
