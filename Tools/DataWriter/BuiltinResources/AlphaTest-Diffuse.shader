Shader "Transparent/Cutout/Diffuse" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
  _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
}
// Opaque where the main colour's alpha times the texture's exceeds the cutoff, nothing
// at all elsewhere: drawn with depth writes in the queue after the opaque geometry.
Category {
  Tags { "Queue" = "Geometry+450" }
  AlphaTest Greater [_Cutoff]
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
    // One pass per pixel light, lit at every pixel and added on top where the base pass
    // was drawn: its own alpha test cuts the same texels, and the depth test keeps it to
    // the base pass's surface.
    Pass {
      Tags { "LightMode" = "Pixel" }
      Blend One One
      ZWrite Off
      ZTest Equal
      Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightVertex.program"
#include "Programs/PixelDiffuse.program"
    }
  }
  // Where programs cannot run: every light at the vertices.
  SubShader {
    Pass {
      Tags { "LightMode" = "Always" }
      Material { Diffuse [_Color] Ambient [_Color] }
      Lighting On
      SetTexture [_MainTex] { Combine texture * primary, texture * primary }
    }
  }
}
Fallback "Transparent/Cutout/VertexLit"
}
