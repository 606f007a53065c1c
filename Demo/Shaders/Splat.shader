// A decal thrown by a projector: adds _TintColor where the receiver lies inside the
// projector's frustum, its texture coordinates (through _Projector, after the perspective
// divide) and its distance between the near and far planes (through _ProjectorClip) all
// within 0 to 1, and nothing elsewhere on the receiver. The Direct3D 9 programs compute the
// same, so that both devices draw the decal in the same pass.
Shader "Demo/Splat" {
  Properties {
    _TintColor ("Tint", Color) = (0.35, 0.2, 0.05, 0)
  }
  SubShader {
    Pass {
      Blend One One
      ZWrite Off
      Fog { Mode Off }
      Program "" {
        SubProgram "opengl" {
          Bind "vertex", vertex
          Matrix 0, [_Projector]
          Matrix 4, [_ProjectorClip]
"!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM projector[4] = { program.local[0..3] };
PARAM clip[4] = { program.local[4..7] };
DP4 result.texcoord[0].x, projector[0], vertex.position;
DP4 result.texcoord[0].y, projector[1], vertex.position;
DP4 result.texcoord[0].z, projector[2], vertex.position;
DP4 result.texcoord[0].w, projector[3], vertex.position;
DP4 result.texcoord[1].x, clip[0], vertex.position;
END
"
        }
        SubProgram "d3d9" {
          Bind "vertex", vertex
          Matrix 0, [glstate_matrix_mvp]
          Matrix 4, [_Projector]
          Matrix 8, [_ProjectorClip]
"vs_2_0
dcl_position v0
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 oT0.x, c4, v0
dp4 oT0.y, c5, v0
dp4 oT0.z, c6, v0
dp4 oT0.w, c7, v0
dp4 oT1.x, c8, v0
"
        }
      }
      Program "" {
        SubProgram "opengl" {
          Local 0, [_TintColor]
"!!ARBfp1.0
TEMP uv, low, high, inside;
RCP uv.w, fragment.texcoord[0].w;
MUL uv.xy, fragment.texcoord[0], uv.w;
MOV uv.z, fragment.texcoord[1].x;
SGE low, uv, 0;
SGE high, 1, uv;
MUL inside, low, high;
MUL inside.x, inside.x, inside.y;
MUL inside.x, inside.x, inside.z;
MUL result.color, program.local[0], inside.x;
END
"
        }
        SubProgram "d3d9" {
          Local 0, [_TintColor]
"ps_2_0
def c1, 0, 1, 0, 0
dcl t0
dcl t1.x
rcp r0.w, t0.w
mul r0.xy, t0, r0.w
mov r0.z, t1.x
cmp r1.xyz, r0, c1.y, c1.x
add r2.xyz, c1.y, -r0
cmp r1.xyz, r2, r1, c1.x
mul r1.x, r1.x, r1.y
mul r1.x, r1.x, r1.z
mul r0, c0, r1.x
mov oC0, r0
"
        }
      }
    }
  }
  // Where programs cannot run the decal is left out.
  SubShader {
    Pass {
      Blend Zero One
      ZWrite Off
    }
  }
}
