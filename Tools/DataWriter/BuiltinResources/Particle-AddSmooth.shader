Shader "Particles/Additive (Soft)" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
  // How fast the particles would fade where they near the scene behind them; it needs the
  // camera's depth texture, which the player does not make for these passes, so no pass
  // reads it and it changes nothing drawn. Materials that set it keep their value.
  _InvFade ("Soft Particles Factor", Range (0.01, 3)) = 1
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
