Shader "Hidden/Shadow-ScreenBlur" {
Properties {
  _MainTex ("Collected shadows", Rect) = "white" {}
}
// Averages eight taps of the collected screen-space shadows around each pixel. The quad
// covers a target of the collected texture's size, so the window position of a fragment is
// its pixel centre in the rectangle texture, and _BlurOffsets0 to _BlurOffsets7 are offsets
// in its texels. Direct3D 9's pixel shaders 2.0 have no window position: there the quad's
// texture coordinates (0 to 1 across the target), passed on by a vertex program, address
// the collected texture, and the offsets are in its 0 to 1 coordinates.
SubShader {
  Pass {
    ZTest Always
    Cull Off
    ZWrite Off
    Fog { Mode Off }
    Program "" {
      SubProgram "opengl" {
        Local 0, [_BlurOffsets0]
        Local 1, [_BlurOffsets1]
        Local 2, [_BlurOffsets2]
        Local 3, [_BlurOffsets3]
        Local 4, [_BlurOffsets4]
        Local 5, [_BlurOffsets5]
        Local 6, [_BlurOffsets6]
        Local 7, [_BlurOffsets7]
        SetTexture [_MainTex] {Rect}
"!!ARBfp1.0
TEMP coord, tap, sum;
ADD coord, fragment.position, program.local[0];
TEX sum, coord, texture[0], RECT;
ADD coord, fragment.position, program.local[1];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
ADD coord, fragment.position, program.local[2];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
ADD coord, fragment.position, program.local[3];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
ADD coord, fragment.position, program.local[4];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
ADD coord, fragment.position, program.local[5];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
ADD coord, fragment.position, program.local[6];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
ADD coord, fragment.position, program.local[7];
TEX tap, coord, texture[0], RECT;
ADD sum, sum, tap;
MUL result.color, sum, 0.125;
END
"
      }
      SubProgram "d3d9" {
        Bind "vertex", vertex
        Bind "texcoord", texcoord0
        Matrix 0, [glstate_matrix_mvp]
"vs_2_0
dcl_position v0
dcl_texcoord0 v1
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mov oT0, v1
"
      }
      SubProgram "d3d9" {
        Local 0, [_BlurOffsets0]
        Local 1, [_BlurOffsets1]
        Local 2, [_BlurOffsets2]
        Local 3, [_BlurOffsets3]
        Local 4, [_BlurOffsets4]
        Local 5, [_BlurOffsets5]
        Local 6, [_BlurOffsets6]
        Local 7, [_BlurOffsets7]
        SetTexture [_MainTex] {2D}
"ps_2_0
def c8, 0.125, 0, 0, 0
dcl t0
dcl_2d s0
add r0, t0, c0
texld r0, r0, s0
add r1, t0, c1
texld r1, r1, s0
add r0, r0, r1
add r1, t0, c2
texld r1, r1, s0
add r0, r0, r1
add r1, t0, c3
texld r1, r1, s0
add r0, r0, r1
add r1, t0, c4
texld r1, r1, s0
add r0, r0, r1
add r1, t0, c5
texld r1, r1, s0
add r0, r0, r1
add r1, t0, c6
texld r1, r1, s0
add r0, r0, r1
add r1, t0, c7
texld r1, r1, s0
add r0, r0, r1
mul r0, r0, c8.x
mov oC0, r0
"
      }
    }
  }
}
Fallback Off
}
