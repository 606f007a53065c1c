Shader "Hidden/TerrainEngine/Details/Vertexlit" {
Properties {
  _MainTex ("Detail atlas (RGB) Trans (A)", 2D) = "white" {}
  _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
}
// Small meshes (render mode 1) lit at the vertices by the lights and ambient the detail
// renderer sets on the device:
//   colour = saturate(2 * texture * min(1, c * (ambient + sum of the lights' colour * max(0, n . l))))
//   alpha  = texture.a
// c the vertex colour, which holds half the light the mesh baked; drawn only where alpha >
// _Cutoff.
SubShader {
  Tags { "Queue" = "Geometry+200" }
  Pass {
    Tags { "LightMode" = "Always" }
    AlphaTest Greater [_Cutoff]
    Lighting On
    ColorMaterial AmbientAndDiffuse
    SetTexture [_MainTex] { Combine texture * primary double, texture }
  }
}
Fallback Off
}
