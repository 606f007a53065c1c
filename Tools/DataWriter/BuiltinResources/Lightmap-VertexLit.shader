Shader "Lightmapped/VertexLit" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _LightMap ("Lightmap (RGB)", 2D) = "black" { LightmapMode }
}
SubShader {
  // The baked light: the lightmap, read through the mesh's second UV set, times the main
  // colour and the main texture. A renderer with a lightmap of the scene's own uses that
  // one in place of the material's.
  Pass {
    Tags { "LightMode" = "Always" }
    BindChannels {
      Bind "Vertex", vertex
      Bind "texcoord1", texcoord0
      Bind "texcoord", texcoord1
    }
    SetTexture [_LightMap] { ConstantColor [_Color] Combine texture * constant }
    SetTexture [_MainTex] { Combine texture * previous }
  }
  // The lights that are not baked, at the vertices, added on top without ambient.
  Pass {
    Tags { "LightMode" = "Always" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    Material { Diffuse [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary }
  }
}
}
