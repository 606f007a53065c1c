Shader "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass" {
Properties {
#include "Layers.properties"
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
}
// A terrain's first four layers, lit by its lightmap alone:
//   colour = (c.r * layer0 + c.g * layer1 + c.b * layer2 + c.a * layer3) * lightmap
// c the control texel and the lightmap's texel at the terrain's coordinates (both span the
// terrain once), each layer's texel at those coordinates times its tile scale.
SubShader {
  Tags { "Queue" = "Geometry-100" "SplatCount" = "4" }
  Pass {
    Tags { "LightMode" = "Always" }
#include "Lightmap.pass"
  }
}
Fallback Off
}
