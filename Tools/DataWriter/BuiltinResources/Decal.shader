Shader "Decal" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _DecalTex ("Decal (RGBA)", 2D) = "black" {}
}
// The decal texture laid over the main texture by its alpha, then lit as the diffuse
// shader lights: stage 1 blends the two textures, stage 2 applies the light.
SubShader {
  // Without vertex lights: the ambient term alone, under the pixel lights' passes.
  Pass {
    Tags { "LightMode" = "PixelOrNone" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture }
    SetTexture [_DecalTex] { Combine texture lerp (texture) previous }
    SetTexture [_MainTex] { Combine previous * primary }
  }
  // With vertex lights: ambient and the vertex lights.
  Pass {
    Tags { "LightMode" = "Vertex" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture }
    SetTexture [_DecalTex] { Combine texture lerp (texture) previous }
    SetTexture [_MainTex] { Combine previous * primary }
  }
  // One pass per pixel light, added on top.
  Pass {
    Tags { "LightMode" = "Pixel" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightVertex.program"
#include "Programs/PixelDecalDiffuse.program"
  }
}
// Where vertex programs cannot run: every light at the vertices.
SubShader {
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture }
    SetTexture [_DecalTex] { Combine texture lerp (texture) previous }
    SetTexture [_MainTex] { Combine previous * primary }
  }
}
Fallback "Diffuse"
}
