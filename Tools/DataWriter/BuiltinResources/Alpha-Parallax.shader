Shader "Transparent/Parallax Diffuse" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
  _Parallax ("Height", Range (0.005, 0.08)) = 0.02
  _ParallaxMap ("Height map (A)", 2D) = "black" {}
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
    // One pass per pixel light, lit at every pixel and added in the proportion of the
    // surface's opacity.
    Pass {
      Tags { "LightMode" = "Pixel" }
      Blend SrcAlpha One
      Fog { Color (0, 0, 0, 0) }
#include "Programs/PixelLightBumpedVertex.program"
#include "Programs/PixelParallaxDiffuse.program"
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
Fallback "Transparent/Bumped Diffuse"
}
