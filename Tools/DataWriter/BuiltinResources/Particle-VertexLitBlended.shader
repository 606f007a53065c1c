Shader "Particles/VertexLit Blended" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
// The one lit particle shader: the vertex colour is the surface's ambient and diffuse
// colour under ambient and every light at the vertices; the lit colour times the texture
// is blended over what lies behind by its alpha.
Category {
  Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" }
  Blend SrcAlpha OneMinusSrcAlpha
  Cull Off
  ZWrite Off
  BindChannels {
    Bind "Color", color
    Bind "Vertex", vertex
    Bind "Normal", normal
    Bind "TexCoord", texcoord
  }
  SubShader {
    Pass {
      Tags { "LightMode" = "Always" }
      Lighting On
      ColorMaterial AmbientAndDiffuse
      SetTexture [_MainTex] { Combine texture * primary }
    }
  }
}
}
