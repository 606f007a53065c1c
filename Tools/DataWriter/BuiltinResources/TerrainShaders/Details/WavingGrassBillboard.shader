Shader "Hidden/TerrainEngine/Details/BillboardWavingDoublePass" {
Properties {
#include "Grass.properties"
}
// Grass quads (render mode 0) turned to the camera and swaying in the wind. Each vertex
// sits at p + _CameraRight * o.x + _CameraUp * o.y, o its corner offset (second texture
// coordinates); then, with _WaveAndDistance (t, s, a, D2):
//   f = frac(t + (x + z) * s), w = 4 f (1 - f), the vertex moved by (w - 0.5) * a * 0.1 * o.y
//   along both x and z (the foot stays, the top sways)
//   colour = saturate(2 * texture * c * lerp(1, _WavingTint, w * o.y))
//   alpha  = texture.a * saturate(2 - 2 |p' - _CameraPosition|^2 / D2)
// c the vertex colour, p' the placed vertex in terrain space. Drawn opaque where alpha >
// _Cutoff, blended over the scene where it is at or below.
#include "WavingPasses.subshader" PLACE=DetailBillboardPlace
Fallback Off
}
