Shader "Transparent/VertexLit" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
}
// Drawn after the opaque queues, back to front, blended over what lies behind by the
// main colour's alpha times the texture's; it writes no depth, so what lies behind it and
// is drawn later still shows.
Category {
  Tags { "Queue" = "Transparent" }
  ZWrite Off
  Blend SrcAlpha OneMinusSrcAlpha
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
