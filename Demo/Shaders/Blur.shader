// A camera filter's blur: the four texture units read the picture at the four offsets the
// script gives, a quarter of each summed. A flat area keeps its colour; edges soften.
Shader "Demo/Blur" {
	Properties {
		_MainTex ("Picture", any) = "" {}
	}
	SubShader {
		Pass {
			ZTest Always Cull Off ZWrite Off
			Fog { Mode Off }
			SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant }
			SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant + previous }
			SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant + previous }
			SetTexture [_MainTex] { constantColor (0.25, 0.25, 0.25, 0.25) combine texture * constant + previous }
		}
	}
}
