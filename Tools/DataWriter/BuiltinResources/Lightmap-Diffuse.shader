Shader "Lightmapped/Diffuse" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _LightMap ("Lightmap (RGB)", 2D) = "black" { LightmapMode }
}
SubShader {
  // The baked light: the lightmap, read through the mesh's second UV set, times the main
  // colour and the main texture. A renderer with a lightmap of the scene's own uses that
  // one in place of the material's.
  Pass {
    Tags { "LightMode" = "Always" }
    BindChannels {
      Bind "Vertex", vertex
      Bind "texcoord1", texcoord0
      Bind "texcoord", texcoord1
    }
    SetTexture [_LightMap] { ConstantColor [_Color] Combine texture * constant }
    SetTexture [_MainTex] { Combine texture * previous }
  }
  // The vertex lights, added on top without ambient.
  Pass {
    Tags { "LightMode" = "Vertex" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    Material { Diffuse [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary }
  }
  // One pass per pixel light, lit at every pixel and added on top.
  Pass {
    Tags { "LightMode" = "Pixel" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightVertex.program"
#include "Programs/PixelDiffuse.program"
  }
}
// Where programs cannot run: the baked light, then every light at the vertices.
SubShader {
  Pass {
    Tags { "LightMode" = "Always" }
    BindChannels {
      Bind "Vertex", vertex
      Bind "texcoord1", texcoord0
      Bind "texcoord", texcoord1
    }
    SetTexture [_LightMap] { ConstantColor [_Color] Combine texture * constant }
    SetTexture [_MainTex] { Combine texture * previous }
  }
  Pass {
    Tags { "LightMode" = "Always" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    Material { Diffuse [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary }
  }
}
Fallback "Lightmapped/VertexLit"
}
