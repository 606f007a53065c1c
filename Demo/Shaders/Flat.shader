// One flat colour, unlit and not fogged: the ring's cubes show their colour from any side.
Shader "Demo/Flat" {
	Properties {
		_Color ("Colour", Color) = (1, 1, 1, 1)
	}
	SubShader {
		Pass {
			Lighting Off
			Fog { Mode Off }
			Color [_Color]
		}
	}
}
