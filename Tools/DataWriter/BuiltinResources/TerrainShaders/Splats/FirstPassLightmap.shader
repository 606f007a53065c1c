Shader "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass" {
Properties {
  _Control ("Control (RGBA)", 2D) = "red" {}
  _Splat3 ("Layer 3 (A)", 2D) = "white" {}
  _Splat2 ("Layer 2 (B)", 2D) = "white" {}
  _Splat1 ("Layer 1 (G)", 2D) = "white" {}
  _Splat0 ("Layer 0 (R)", 2D) = "white" {}
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
}
// A terrain's the first four layers, lit by its lightmap alone:
//   colour = (c.r * layer0 + c.g * layer1 + c.b * layer2 + c.a * layer3) * lightmap
// c the control texel and the lightmap's texel at the terrain's coordinates (both span the
// terrain once), each layer's texel at those coordinates times its tile scale.
SubShader {
  Tags { "Queue" = "Geometry-100" "SplatCount" = "4" }
  Pass {
    Tags { "LightMode" = "Always" }
    BindChannels {
      Bind "Vertex", vertex
      Bind "texcoord", texcoord0
    }
    Program "" {
      SubProgram "opengl" {
#include "../../Programs/SplatBlend.inputs"
        SetTexture [_LightMap] {2D}
"!!ARBfp1.0
OPTION ARB_fog_exp2;
#include "../../Programs/SplatBlend.instructions"
TEMP baked;
TEX baked, fragment.texcoord[0], texture[5], 2D;
MUL result.color.xyz, blend, baked;
MOV result.color.w, 1;
END
"
      }
    }
  }
}
Fallback Off
}
