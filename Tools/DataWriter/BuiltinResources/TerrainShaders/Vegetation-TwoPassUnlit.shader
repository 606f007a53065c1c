Shader "Nature/Vegetation Two Pass unlit" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
  _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
}
// Unlit plants in two passes, both faces:
//   colour = texture * _Color, alpha = texture.a * _Color.a
// drawn opaque with depth writes where the alpha is above _Cutoff, then blended over the
// scene (alpha * colour + (1 - alpha) * behind) where it is at or below.
SubShader {
  Tags { "Queue" = "Geometry+200" }
  Cull Off
  Pass {
    Tags { "LightMode" = "Always" }
    AlphaTest Greater [_Cutoff]
    SetTexture [_MainTex] { ConstantColor [_Color] Combine texture * constant, texture * constant }
  }
  Pass {
    Tags { "LightMode" = "Always" }
#include "SoftEdges.state"
    SetTexture [_MainTex] { ConstantColor [_Color] Combine texture * constant, texture * constant }
  }
}
Fallback Off
}
