Shader "FX/Flare" {
Properties {
  _MainTex ("Particle Texture", 2D) = "black" {}
}
// A lens flare's elements: the vertex colour times the texture, added over everything,
// unlit, unfogged and never hidden by depth.
SubShader {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Overlay" }
  Blend One One
  Cull Off
  Lighting Off
  ZWrite Off
  ZTest Always
  Fog { Mode Off }
  BindChannels {
    Bind "Color", color
    Bind "Vertex", vertex
    Bind "TexCoord", texcoord
  }
  Pass {
    Tags { "LightMode" = "Always" }
    SetTexture [_MainTex] { Combine texture * primary }
  }
}
}
