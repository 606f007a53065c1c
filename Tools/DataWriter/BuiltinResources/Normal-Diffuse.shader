Shader "Diffuse" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
  // Without vertex lights: the ambient term alone, under the pixel lights' passes.
  Pass {
    Tags { "LightMode" = "PixelOrNone" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
  // With vertex lights: ambient and the vertex lights.
  Pass {
    Tags { "LightMode" = "Vertex" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
  // One pass per pixel light, added on top, lit at every pixel.
  Pass {
    Tags { "LightMode" = "Pixel" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightVertex.program"
#include "Programs/PixelDiffuse.program"
  }
#include "Programs/ShadowCasterPass.program"
#include "Programs/ShadowCollectorPass.program"
}
// Where programs cannot run: every light at the vertices.
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
}
Fallback "VertexLit"
}
