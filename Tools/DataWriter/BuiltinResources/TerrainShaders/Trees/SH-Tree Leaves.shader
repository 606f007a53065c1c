Shader "Nature/Soft Occlusion Leaves" {
Properties {
#include "Tree.properties"
  _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
}
// A tree's leaves, scaled, bent by the wind and lit by the terrain's tree lights, both
// faces drawn:
//   vertex = _TerrainEngineBendTree * (v * _Scale)   (v the mesh's vertex)
//   colour = texture * _Color * min(1, ambient / 2 + sum over i < 4 of light i * max(0, n . _TerrainTreeLightDirections<i>))
//   alpha  = texture.a, drawn only where it is above _Cutoff
// n the bent normal. Far trees are drawn from pictures made with the shader its
// "BillboardShader" tag names.
SubShader {
  Tags { "Queue" = "Geometry+200" "BillboardShader" = "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex" }
#include "Leaves.pass"
}
SubShader {
  Tags { "Queue" = "Geometry+200" "BillboardShader" = "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex" }
#include "FixedFunction.pass" CULL=Off CUTOFF=[_Cutoff]
}
Fallback Off
}
