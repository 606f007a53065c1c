Shader "Hidden/TerrainEngine/Splatmap/Vertexlit-AddPass" {
Properties {
#include "Layers.properties"
}
// Four more of a terrain's layers, added on top of the passes before them, lit at the
// vertices:
//   colour = (c.r * layer0 + c.g * layer1 + c.b * layer2 + c.a * layer3)
//            * min(1, ambient / 2 + sum of the lights' colour * max(0, n . l) * attenuation)
// c the control texel at the terrain's coordinates, each layer's texel at those coordinates
// times its tile scale. The lights are the vertex lights of the fixed-function transform,
// whose ambient term is half the scene's ambient light.
SubShader {
  Tags { "Queue" = "Geometry-100" "SplatCount" = "4" }
  Pass {
    Tags { "LightMode" = "Always" }
#include "Additive.state"
#include "VertexLit.pass"
  }
}
Fallback Off
}
