Shader "Hidden/TerrainEngine/Splatmap/Realtime-AddPass" {
Properties {
#include "Layers.properties"
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
  _RealtimeFade ("Real-time fade", Color) = (1, 0, 0, 0)
}
// Four more of a terrain's layers, added on top of the passes before them, lit per pixel
// near the eye and by its lightmap far from it:
//   colour = blend * ((1 - f) * lightmap + f * ambient / 2)
//          + sum over the pixel lights of blend * light * max(0, n . l) * attenuation * f
//   blend  = c.r * layer0 + c.g * layer1 + c.b * layer2 + c.a * layer3
//   f      = saturate(x - (d * z + w)) of _RealtimeFade (x, y, z, w) = (1, 1/D, 5/D, -4):
//            1 up to 0.8 D from the eye, 0 from the fade distance D on
// c the control texel and the lightmap's texel at the terrain's coordinates (both span the
// terrain once), each layer's texel at those coordinates times its tile scale, d the
// distance from the eye. The ambient term is half the scene's ambient light, as the
// other per-pixel lit shaders' base pass has it; each pixel light draws one pass.
SubShader {
  Tags { "Queue" = "Geometry-100" "SplatCount" = "4" }
  Pass {
    Tags { "LightMode" = "Always" }
#include "Additive.state"
#include "RealtimeBase.pass"
  }
#include "RealtimePixel.pass"
}
Fallback Off
}
