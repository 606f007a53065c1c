Shader "Hidden/TerrainEngine/Soft Occlusion Bark rendertex" {
Properties {
#include "Tree.properties"
}
// A tree's bark drawn into the imposter texture (unbent, unscaled, lit by the terrain's
// tree lights):
//   colour = texture * _Color * min(1, ambient / 2 + sum over i < 4 of light i * max(0, n . _TerrainTreeLightDirections<i>))
//   alpha  = 1 (the billboard shows it)
SubShader {
#include "Bark.pass"
}
Fallback Off
}
