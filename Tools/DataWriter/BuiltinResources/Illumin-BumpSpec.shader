Shader "Self-Illumin/Bumped Specular" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _SpecColor ("Specular Color", Color) = (0.5, 0.5, 0.5, 1)
  _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
  _MainTex ("Base (RGB) Gloss (A)", 2D) = "white" {}
  _Illum ("Illumination (A)", 2D) = "white" {}
  _EmissionLM ("Emission (Lightmapper)", Float) = 0
  _BumpMap ("Normal map (RGB)", 2D) = "bump" {}
}
SubShader {
  // Without vertex lights: the ambient term alone, under the pixel lights' passes.
  Pass {
    Tags { "LightMode" = "PixelOrNone" }
    Material { Diffuse [_Color] Ambient [_Color] Specular [_SpecColor] Shininess [_Shininess] }
    Lighting On
    SeparateSpecular On
    SetTexture [_Illum] { Combine primary + texture alpha }
    SetTexture [_MainTex] { Combine texture * previous, texture * primary }
  }
  // With vertex lights: ambient and the vertex lights.
  Pass {
    Tags { "LightMode" = "Vertex" }
    Material { Diffuse [_Color] Ambient [_Color] Specular [_SpecColor] Shininess [_Shininess] }
    Lighting On
    SeparateSpecular On
    SetTexture [_Illum] { Combine primary + texture alpha }
    SetTexture [_MainTex] { Combine texture * previous, texture * primary }
  }
  // One pass per pixel light, added on top, lit at every pixel.
  Pass {
    Tags { "LightMode" = "Pixel" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightBumpedVertex.program"
#include "Programs/PixelBumpedSpecular.program"
  }
}
// Where programs cannot run: every light at the vertices.
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] Specular [_SpecColor] Shininess [_Shininess] }
    Lighting On
    SeparateSpecular On
    SetTexture [_Illum] { Combine primary + texture alpha }
    SetTexture [_MainTex] { Combine texture * previous, texture * primary }
  }
}
Fallback "Self-Illumin/Specular"
}
