Shader "Hidden/TerrainEngine/Splatmap/Realtime-BaseMap" {
Properties {
  _BaseMap ("Base map (RGB)", 2D) = "white" {}
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
}
// A distant terrain drawn with its base map, lit by its lightmap:
//   colour = base map * lightmap
// both read at the terrain's coordinates, which span each of them once.
#include "LightmappedBaseMap.subshader"
Fallback Off
}
