Shader "Self-Illumin/VertexLit" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _Illum ("Illumination (A)", 2D) = "white" {}
  _EmissionLM ("Emission (Lightmapper)", Float) = 0
}
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_Illum] { Combine primary + texture alpha }
    SetTexture [_MainTex] { Combine texture * previous, texture * primary }
  }
}
Fallback "VertexLit"
}
