Shader "Particles/Alpha Blended" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// The vertex colour times the texture, blended over what lies behind by its alpha.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend SrcAlpha OneMinusSrcAlpha
  Cull Off
  Lighting Off
  ZWrite Off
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
