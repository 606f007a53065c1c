Shader "Particles/Additive-Multiply" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// The vertex colour times the texture, added to what lies behind, which its alpha darkens.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend One OneMinusSrcAlpha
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
