Shader "VertexLit" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
}
// With vertex programs: the same look, and the object casts shadows.
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
#include "Programs/ShadowCasterPass.program"
}
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
}
}
