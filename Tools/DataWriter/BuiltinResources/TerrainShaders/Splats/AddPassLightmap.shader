Shader "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass" {
Properties {
#include "Layers.properties"
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
}
// Four more of a terrain's layers, added on top of the passes before them, lit by its
// lightmap alone:
//   colour = (c.r * layer0 + c.g * layer1 + c.b * layer2 + c.a * layer3) * lightmap
// c the control texel and the lightmap's texel at the terrain's coordinates (both span the
// terrain once), each layer's texel at those coordinates times its tile scale.
SubShader {
  Tags { "Queue" = "Geometry-100" "SplatCount" = "4" }
  Pass {
    Tags { "LightMode" = "Always" }
#include "Additive.state"
#include "Lightmap.pass"
  }
}
Fallback Off
}
