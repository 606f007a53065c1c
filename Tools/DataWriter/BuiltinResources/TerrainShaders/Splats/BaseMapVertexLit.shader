Shader "Hidden/TerrainEngine/Splatmap/VertexLit-BaseMap" {
Properties {
  _BaseMap ("Base map (RGB)", 2D) = "white" {}
}
// A distant terrain drawn with its base map, lit at the vertices:
//   colour = base map * min(1, ambient / 2 + sum of the lights' colour * max(0, n . l) * attenuation)
// the base map read at the terrain's coordinates, which span it once.
SubShader {
  Tags { "Queue" = "Geometry-100" }
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) }
    Lighting On
    SetTexture [_BaseMap] { Combine texture * primary, texture * primary }
  }
}
Fallback Off
}
