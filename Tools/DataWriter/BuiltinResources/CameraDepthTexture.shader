Shader "Hidden/Camera-DepthTexture" {
	// Draws the depth of opaque objects into a depth-format target: colour is not written.
	SubShader {
		Tags { "RenderType"="Opaque" }
		Pass {
			Fog { Mode Off }
			ColorMask 0
		}
	}
	Fallback Off
}
