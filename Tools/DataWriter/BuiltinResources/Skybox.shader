Shader "RenderFX/Skybox" {
	Properties {
		_Tint ("Tint Color", Color) = (.5, .5, .5, .5)
		_FrontTex ("Front (+Z)", 2D) = "white" {}
		_BackTex ("Back (-Z)", 2D) = "white" {}
		_LeftTex ("Left (+X)", 2D) = "white" {}
		_RightTex ("Right (-X)", 2D) = "white" {}
		_UpTex ("Up (+Y)", 2D) = "white" {}
		_DownTex ("Down (-Y)", 2D) = "white" {}
	}
	// Pass i draws face i of the sky cube, in the order +Z, -Z, +X, -X, +Y, -Y.
	SubShader {
		Tags { "Queue"="Background" "RenderType"="Background" }
		Cull Off ZWrite Off Fog { Mode Off }
		Pass { SetTexture [_FrontTex] { constantColor [_Tint] combine texture * constant double, texture * constant } }
		Pass { SetTexture [_BackTex] { constantColor [_Tint] combine texture * constant double, texture * constant } }
		Pass { SetTexture [_LeftTex] { constantColor [_Tint] combine texture * constant double, texture * constant } }
		Pass { SetTexture [_RightTex] { constantColor [_Tint] combine texture * constant double, texture * constant } }
		Pass { SetTexture [_UpTex] { constantColor [_Tint] combine texture * constant double, texture * constant } }
		Pass { SetTexture [_DownTex] { constantColor [_Tint] combine texture * constant double, texture * constant } }
	}
	Fallback Off
}
