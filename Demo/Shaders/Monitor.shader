// A screen showing what a camera renders into a texture: the picture as it is, unlit and
// not fogged, since the screen gives off its own light.
Shader "Demo/Monitor" {
	Properties {
		_MainTex ("Picture", 2D) = "white" {}
	}
	SubShader {
		Pass {
			Lighting Off
			Fog { Mode Off }
			SetTexture [_MainTex] { combine texture }
		}
	}
}
