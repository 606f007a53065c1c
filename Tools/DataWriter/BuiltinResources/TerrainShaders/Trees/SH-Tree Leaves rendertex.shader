Shader "Hidden/TerrainEngine/Soft Occlusion Leaves rendertex" {
Properties {
#include "Tree.properties"
  _Cutoff ("Alpha cutoff", Range (0, 1)) = 0.5
  _HalfOverCutoff ("0.5 / alpha cutoff", Float) = 1
}
// A tree's leaves drawn into the imposter texture (unbent, unscaled, lit by the terrain's
// tree lights, both faces):
//   colour = texture * _Color * min(1, ambient / 2 + sum over i < 4 of light i * max(0, n . _TerrainTreeLightDirections<i>))
//   alpha  = saturate(texture.a * _HalfOverCutoff), drawn only where it is above 0.5
// _HalfOverCutoff being 0.5 / the leaves' cutoff, the picture keeps what the leaves keep,
// and its alpha passes the billboard's cut at 0.5 exactly there.
SubShader {
  Pass {
    Tags { "LightMode" = "Always" }
    Cull Off
    AlphaTest Greater 0.5
#include "../../Programs/TreeVertex.program"
    Program "" {
      SubProgram "opengl" {
        Local 0, ([_HalfOverCutoff], 0, 0, 0)
        SetTexture [_MainTex] {2D}
"!!ARBfp1.0
PARAM halfOverCutoff = program.local[0];
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL result.color.xyz, texel, fragment.color.primary;
MUL_SAT result.color.w, texel.w, halfOverCutoff.x;
END
"
      }
      SubProgram "d3d9" {
        Local 0, ([_HalfOverCutoff], 0, 0, 0)
        SetTexture [_MainTex] {2D}
"ps_2_0
dcl v0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r1.xyz, r0, v0
mul_sat r1.w, r0.w, c0.x
mov oC0, r1
"
      }
    }
  }
}
Fallback Off
}
