Shader "Transparent/Bumped Specular" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _SpecColor ("Specular Color", Color) = (0.5, 0.5, 0.5, 1)
  _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
  _MainTex ("Base (RGB) TransGloss (A)", 2D) = "white" {}
  _BumpMap ("Normal map (RGB)", 2D) = "bump" {}
}
// Drawn after the opaque queues, back to front, blended over what lies behind by the
// main colour's alpha times the texture's; it writes no depth.
Category {
  Tags { "Queue" = "Transparent" }
  ZWrite Off
  Blend SrcAlpha OneMinusSrcAlpha
  SubShader {
    // Without vertex lights: the ambient term alone, under the pixel lights' passes.
    Pass {
      Tags { "LightMode" = "PixelOrNone" }
      Material { Diffuse [_Color] Ambient [_Color] Specular [_SpecColor] Shininess [_Shininess] }
      Lighting On
      SeparateSpecular On
      SetTexture [_MainTex] { Combine texture * primary, texture * primary }
    }
    // With vertex lights: ambient and the vertex lights.
    Pass {
      Tags { "LightMode" = "Vertex" }
      Material { Diffuse [_Color] Ambient [_Color] Specular [_SpecColor] Shininess [_Shininess] }
      Lighting On
      SeparateSpecular On
      SetTexture [_MainTex] { Combine texture * primary, texture * primary }
    }
    // One pass per pixel light, lit at every pixel and added in the proportion of the
    // surface's opacity.
    Pass {
      Tags { "LightMode" = "Pixel" }
      Blend SrcAlpha One
      Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightBumpedVertex.program"
#include "Programs/PixelBumpedSpecular.program"
    }
  }
  // Where programs cannot run: every light at the vertices.
  SubShader {
    Pass {
      Tags { "LightMode" = "Always" }
      Material { Diffuse [_Color] Ambient [_Color] Specular [_SpecColor] Shininess [_Shininess] }
      Lighting On
      SeparateSpecular On
      SetTexture [_MainTex] { Combine texture * primary, texture * primary }
    }
  }
}
Fallback "Transparent/Specular"
}
