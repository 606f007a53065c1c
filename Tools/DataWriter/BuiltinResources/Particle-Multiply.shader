Shader "Particles/Multiply" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// What lies behind, multiplied by the vertex colour times the texture; where the alpha is
// low the factor fades towards white, which changes nothing.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend DstColor Zero
  Cull Off
  Lighting Off
  ZWrite Off
  Fog { Color (1, 1, 1, 1) }
  BindChannels {
    Bind "Color", color
    Bind "Vertex", vertex
    Bind "TexCoord", texcoord
  }
  SubShader {
    Pass {
      Tags { "LightMode" = "Always" }
      SetTexture [_MainTex] { Combine texture * primary }
      SetTexture [_MainTex] { ConstantColor (1, 1, 1, 1) Combine previous lerp (previous) constant }
    }
  }
}
}
