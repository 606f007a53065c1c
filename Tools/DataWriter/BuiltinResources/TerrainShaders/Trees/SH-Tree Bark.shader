Shader "Nature/Soft Occlusion Bark" {
Properties {
#include "Tree.properties"
}
// A tree's bark, scaled, bent by the wind and lit by the terrain's tree lights:
//   vertex = _TerrainEngineBendTree * (v * _Scale)   (v the mesh's vertex)
//   colour = texture * _Color * min(1, ambient / 2 + sum over i < 4 of light i * max(0, n . _TerrainTreeLightDirections<i>))
//   alpha  = 1
// n the bent normal. Far trees are drawn from pictures made with the shader its
// "BillboardShader" tag names.
SubShader {
  Tags { "Queue" = "Geometry+200" "BillboardShader" = "Hidden/TerrainEngine/Soft Occlusion Bark rendertex" }
#include "Bark.pass"
}
SubShader {
  Tags { "Queue" = "Geometry+200" "BillboardShader" = "Hidden/TerrainEngine/Soft Occlusion Bark rendertex" }
#include "FixedFunction.pass" CULL=Back CUTOFF=0
}
Fallback Off
}
