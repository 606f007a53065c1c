// The crates of the downloaded tower: their skin as it is, unlit.
Shader "Demo/Crate" {
	Properties {
		_MainTex ("Skin", 2D) = "white" {}
	}
	SubShader {
		Pass {
			Lighting Off
			SetTexture [_MainTex] { combine texture }
		}
	}
}
