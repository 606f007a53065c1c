Shader "Hidden/TerrainEngine/Splatmap/Vertexlit-AddPass" {
Properties {
  _Control ("Control (RGBA)", 2D) = "red" {}
  _Splat3 ("Layer 3 (A)", 2D) = "white" {}
  _Splat2 ("Layer 2 (B)", 2D) = "white" {}
  _Splat1 ("Layer 1 (G)", 2D) = "white" {}
  _Splat0 ("Layer 0 (R)", 2D) = "white" {}
}
// A terrain's four more layers, added on top of the passes before it, lit at the vertices:
//   colour = (c.r * layer0 + c.g * layer1 + c.b * layer2 + c.a * layer3)
//            * min(1, ambient / 2 + sum of the lights' colour * max(0, n . l) * attenuation)
// c the control texel at the terrain's coordinates, each layer's texel at those coordinates
// times its tile scale. The lights are the vertex lights of the fixed-function transform,
// whose ambient term is half the scene's ambient light.
SubShader {
  Tags { "Queue" = "Geometry-100" "SplatCount" = "4" }
  Pass {
    Tags { "LightMode" = "Always" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) }
    Lighting On
    BindChannels {
      Bind "Vertex", vertex
      Bind "normal", normal
      Bind "texcoord", texcoord0
    }
    Program "" {
      SubProgram "opengl" {
#include "../../Programs/SplatBlend.inputs"
"!!ARBfp1.0
OPTION ARB_fog_exp2;
#include "../../Programs/SplatBlend.instructions"
MUL result.color.xyz, blend, fragment.color.primary;
MOV result.color.w, 1;
END
"
      }
    }
  }
}
Fallback Off
}
