Shader "RenderFX/Skybox Cubed" {
	Properties {
		_Tint ("Tint Color", Color) = (.5, .5, .5, .5)
		_Tex ("Cubemap", Cube) = "white" {}
	}
	// One pass draws the whole cube; each vertex carries its direction as a cube-map
	// coordinate.
	SubShader {
		Tags { "Queue"="Background" "RenderType"="Background" }
		Cull Off ZWrite Off Fog { Mode Off }
		Pass {
			SetTexture [_Tex] { constantColor [_Tint] combine texture * constant double, texture * constant }
		}
	}
	Fallback Off
}
