Shader "Particles/Multiply (Double)" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// What lies behind, multiplied by twice the vertex colour times the texture, so that it
// darkens below mid grey and brightens above; where the alpha is low the factor fades
// towards mid grey, which changes nothing.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend DstColor SrcColor
  Cull Off
  Lighting Off
  ZWrite Off
  Fog { Color (0.5, 0.5, 0.5, 0.5) }
  BindChannels {
    Bind "Color", color
    Bind "Vertex", vertex
    Bind "TexCoord", texcoord
  }
  SubShader {
    Pass {
      Tags { "LightMode" = "Always" }
      SetTexture [_MainTex] { Combine texture * primary }
      SetTexture [_MainTex] { ConstantColor (0.5, 0.5, 0.5, 0.5) Combine previous lerp (previous) constant }
    }
  }
}
}
