Shader "Hidden/TerrainEngine/BillboardTree" {
Properties {
  _MainTex ("Imposter texture", 2D) = "white" {}
}
// Far trees as quads cut from the imposter texture, turned to the imposter camera. Each
// vertex sits at the tree's centre c plus its corner offset o (second texture coordinates)
// along the imposter camera's axes:
//   vertex = c + _TreeBillboardCameraRight * o.x + _TreeBillboardCameraUp * o.y
//   colour = texture * vertex colour (the tree's colour)
//   alpha  = texture.a, drawn only where it is above 0.5 (the pictures' cut)
SubShader {
  Tags { "Queue" = "Geometry+200" }
  Pass {
    Tags { "LightMode" = "Always" }
    Cull Off
    AlphaTest Greater 0.5
    Program "" {
      SubProgram "opengl" {
        Bind "vertex", vertex
        Bind "color", color
        Bind "texcoord", texcoord0
        Bind "texcoord1", texcoord1
        Local 0, [_TreeBillboardCameraRight]
        Local 1, [_TreeBillboardCameraUp]
"!!ARBvp1.0
PARAM mvp[4] = { state.matrix.mvp };
PARAM right = program.local[0];
PARAM up = program.local[1];
TEMP pos;
MOV pos, vertex.position;
MAD pos.xyz, right, vertex.texcoord[1].x, pos;
MAD pos.xyz, up, vertex.texcoord[1].y, pos;
DP4 result.position.x, mvp[0], pos;
DP4 result.position.y, mvp[1], pos;
DP4 result.position.z, mvp[2], pos;
DP4 result.position.w, mvp[3], pos;
MOV result.color, vertex.color;
MOV result.texcoord[0], vertex.texcoord[0];
#include "../../Programs/EyeDepthFog.instructions"
END
"
      }
      SubProgram "d3d9" {
        Bind "vertex", vertex
        Bind "color", color
        Bind "texcoord", texcoord0
        Bind "texcoord1", texcoord1
        Matrix 0, [glstate_matrix_mvp]
        Matrix 4, [glstate_matrix_modelview0]
        Local 8, [_TreeBillboardCameraRight]
        Local 9, [_TreeBillboardCameraUp]
"vs_2_0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
dcl_texcoord1 v3
mov r0, v0
mad r0.xyz, c8, v3.x, r0
mad r0.xyz, c9, v3.y, r0
dp4 oPos.x, r0, c0
dp4 oPos.y, r0, c1
dp4 oPos.z, r0, c2
dp4 oPos.w, r0, c3
mov oD0, v1
mov oT0, v2
dp4 r1.x, v0, c6
abs oFog, r1.x
"
      }
    }
    SetTexture [_MainTex] { Combine texture * primary, texture }
  }
}
Fallback Off
}
