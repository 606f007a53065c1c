Shader "Hidden/TerrainEngine/Details/WavingDoublePass" {
Properties {
#include "Grass.properties"
}
// Grass meshes (render mode 2) swaying in the wind. With _WaveAndDistance (t, s, a, D2):
//   f = frac(t + (x + z) * s), w = 4 f (1 - f), the vertex moved by (w - 0.5) * a * 0.1 * c.a
//   along both x and z (c the vertex colour, whose alpha is 0 at the grass's foot)
//   colour = saturate(2 * texture * c * lerp(1, _WavingTint, w * c.a))
//   alpha  = texture.a * saturate(2 - 2 |p - _CameraPosition|^2 / D2)
// p the moved vertex in terrain space. Drawn opaque where alpha > _Cutoff, blended over
// the scene where it is at or below.
#include "WavingPasses.subshader" PLACE=DetailMeshPlace
// Without vertex programs: still, untinted and unfaded,
//   colour = saturate(2 * texture * c), alpha = texture.a, drawn only where alpha > _Cutoff.
SubShader {
  Tags { "Queue" = "Geometry+200" }
  Cull Off
  Pass {
    Tags { "LightMode" = "Always" }
    AlphaTest Greater [_Cutoff]
    BindChannels {
      Bind "Vertex", vertex
      Bind "color", color
      Bind "texcoord", texcoord0
    }
    SetTexture [_MainTex] { Combine texture * primary double, texture }
  }
}
Fallback Off
}
