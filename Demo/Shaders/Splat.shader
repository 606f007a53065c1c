// A decal thrown by a projector: adds _TintColor where the receiver lies inside the
// projector's frustum, its texture coordinates (through _Projector, after the perspective
// divide) and its distance between the near and far planes (through _ProjectorClip) all
// within 0 to 1, and nothing elsewhere on the receiver.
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
