Shader "Hidden/TerrainEngine/Splatmap/Realtime-BaseMap" {
Properties {
  _BaseMap ("Base map (RGB)", 2D) = "white" {}
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
}
// A distant terrain drawn with its base map, lit by its lightmap:
//   colour = base map * lightmap
// both read at the terrain's coordinates, which span each of them once.
SubShader {
  Tags { "Queue" = "Geometry-100" }
  Pass {
    Tags { "LightMode" = "Always" }
    BindChannels {
      Bind "Vertex", vertex
      Bind "texcoord", texcoord0
    }
    Program "" {
      SubProgram "opengl" {
        SetTexture [_BaseMap] {2D}
        SetTexture [_LightMap] {2D}
"!!ARBfp1.0
OPTION ARB_fog_exp2;
TEMP base, baked;
TEX base, fragment.texcoord[0], texture[0], 2D;
TEX baked, fragment.texcoord[0], texture[1], 2D;
MUL result.color.xyz, base, baked;
MOV result.color.w, 1;
END
"
      }
    }
  }
}
Fallback Off
}
