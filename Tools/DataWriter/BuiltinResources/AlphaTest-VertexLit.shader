Shader "Transparent/Cutout/VertexLit" {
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
    // Ambient and every light at the vertices, in one pass.
    Pass {
      Tags { "LightMode" = "Always" }
      Material { Diffuse [_Color] Ambient [_Color] }
      Lighting On
      SetTexture [_MainTex] { Combine texture * primary, texture * primary }
    }
  }
}
}
