Shader "Particles/Additive (Soft)" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// The vertex colour times the texture, weighted by its alpha and added softly: what lies
// behind is scaled by one minus the added colour, so bright parts saturate gently.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend One OneMinusSrcColor
  Cull Off
  Lighting Off
  ZWrite Off
  Fog { Color (0, 0, 0, 0) }
  BindChannels {
    Bind "Color", color
    Bind "Vertex", vertex
    Bind "TexCoord", texcoord
  }
  SubShader {
    Pass {
      Tags { "LightMode" = "Always" }
      SetTexture [_MainTex] { Combine texture * primary }
      SetTexture [_MainTex] { Combine previous * previous alpha, previous }
    }
  }
}
}
