// A screen for the demo's movie: the picture as it is, unlit.
Shader "Demo/Movie" {
	Properties {
		_MainTex ("Picture", 2D) = "white" {}
	}
	SubShader {
		Pass {
			Lighting Off
			SetTexture [_MainTex] { combine texture }
		}
	}
}
