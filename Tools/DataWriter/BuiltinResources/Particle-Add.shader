Shader "Particles/Additive" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// The vertex colour times the texture, added to what lies behind in the proportion of its alpha.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend SrcAlpha One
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
    }
  }
}
}
