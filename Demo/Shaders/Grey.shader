// A camera filter's grey: every pixel's red, green and blue averaged into all three. The
// first two stages halve the picture and lift it by a half, so that the dot-product stage,
// which measures each input from a half, gives 4 × Σ (t/2) × (2/3 − 1/2) = (r + g + b) / 3.
Shader "Demo/Grey" {
	Properties {
		_MainTex ("Picture", any) = "" {}
	}
	SubShader {
		Pass {
			ZTest Always Cull Off ZWrite Off
			Fog { Mode Off }
			SetTexture [_MainTex] { constantColor (0.5, 0.5, 0.5, 1) combine texture * constant }
			SetTexture [_MainTex] { constantColor (0.5, 0.5, 0.5, 0) combine previous + constant }
			SetTexture [_MainTex] { constantColor (0.6666667, 0.6666667, 0.6666667, 1) combine previous dot3 constant }
		}
	}
}
