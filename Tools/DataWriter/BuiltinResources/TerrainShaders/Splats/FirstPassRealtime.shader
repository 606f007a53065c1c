Shader "Hidden/TerrainEngine/Splatmap/Realtime-FirstPass" {
Properties {
  _Control ("Control (RGBA)", 2D) = "red" {}
  _Splat3 ("Layer 3 (A)", 2D) = "white" {}
  _Splat2 ("Layer 2 (B)", 2D) = "white" {}
  _Splat1 ("Layer 1 (G)", 2D) = "white" {}
  _Splat0 ("Layer 0 (R)", 2D) = "white" {}
  _LightMap ("Lightmap (RGB)", 2D) = "white" {}
  _RealtimeFade ("Real-time fade", Color) = (1, 0, 0, 0)
}
// A terrain's the first four layers, lit per pixel near the eye and by its lightmap far from it:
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
    Program "" {
      SubProgram "opengl" {
        Bind "vertex", vertex
        Bind "texcoord", texcoord0
"!!ARBvp1.0
OPTION ARB_position_invariant;
#include "../../Programs/SplatDistanceVertex.instructions"
#include "../../Programs/EyeDepthFog.instructions"
END
"
      }
    }
    Program "" {
      SubProgram "opengl" {
        Local 0, [_PPLAmbient]
        Local 1, [_RealtimeFade]
#include "../../Programs/SplatBlend.inputs"
        SetTexture [_LightMap] {2D}
"!!ARBfp1.0
OPTION ARB_fog_exp2;
PARAM ambient = program.local[0];
PARAM fade = program.local[1];
#include "../../Programs/SplatBlend.instructions"
#include "../../Programs/SplatFade.instructions"
TEMP baked, light;
TEX baked, fragment.texcoord[0], texture[5], 2D;
SUB light, ambient, baked;
MAD light, light, realtime.x, baked;
MUL result.color.xyz, blend, light;
MOV result.color.w, 1;
END
"
      }
    }
  }
  Pass {
    Tags { "LightMode" = "Pixel" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
#include "../../Programs/SplatPixelLight.program"
  }
}
Fallback Off
}
