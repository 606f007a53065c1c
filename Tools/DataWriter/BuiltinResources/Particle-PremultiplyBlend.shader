Shader "Particles/Alpha Blended Premultiply" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// A texture whose colour is already multiplied by its alpha, times the vertex colour,
// blended over what lies behind; the vertex colour's alpha fades colour and alpha alike.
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
      SetTexture [_MainTex] { Combine previous * primary alpha, previous }
    }
  }
}
}
