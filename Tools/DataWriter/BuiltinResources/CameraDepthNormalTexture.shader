Shader "Hidden/Camera-DepthNormalTexture" {
	// Draws opaque objects as their view-space normal and depth: red and green hold the
	// normal's x and y mapped from -1..1 to 0..1, blue and alpha the window depth in two
	// bytes (blue the high part). A cleared texel, (0.5, 0.5, 1, 1), is a normal facing the
	// camera at the far plane. The position is the fixed-function transform's, so that the
	// depths are those of the objects' other passes (on Direct3D 9 the same product of the
	// model-view-projection matrix). Direct3D 9's pixel programs have no window position:
	// there the vertex program hands the clip position's z and w on in a second coordinate
	// set, and the pixel divides them.
	SubShader {
		Tags { "RenderType"="Opaque" }
		Pass {
			Fog { Mode Off }
			BindChannels {
				Bind "vertex", vertex
				Bind "normal", normal
			}
			Program "" {
				SubProgram "opengl" {
"!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM normalMatrix[4] = { state.matrix.modelview.invtrans };
TEMP n;
DP3 n.x, normalMatrix[0], vertex.normal;
DP3 n.y, normalMatrix[1], vertex.normal;
DP3 n.z, normalMatrix[2], vertex.normal;
DP3 n.w, n, n;
RSQ n.w, n.w;
MUL n.xyz, n, n.w;
MAD result.texcoord[0], n, 0.5, 0.5;
END
"
				}
				SubProgram "d3d9" {
					Matrix 0, [glstate_matrix_mvp]
					Matrix 4, [glstate_matrix_invtrans_modelview0]
"vs_2_0
def c8, 0.5, 0, 0, 0
dcl_position v0
dcl_normal v1
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
dp4 r0.w, v0, c3
mov oPos, r0
mov oT1.xy, r0.zw
dp3 r1.x, c4, v1
dp3 r1.y, c5, v1
dp3 r1.z, c6, v1
nrm r2.xyz, r1
mad oT0.xyz, r2, c8.x, c8.x
"
				}
			}
			Program "" {
				SubProgram "opengl" {
"!!ARBfp1.0
TEMP depth;
MUL depth.x, fragment.position.z, 255;
FRC depth.y, depth.x;
SUB depth.x, depth.x, depth.y;
MUL result.color.z, depth.x, 0.0039215686;
MOV result.color.w, depth.y;
MOV result.color.xy, fragment.texcoord[0];
END
"
				}
				SubProgram "d3d9" {
"ps_2_0
def c0, 255, 0.0039215686, 0, 0
dcl t0.xy
dcl t1.xy
rcp r0.w, t1.y
mul r0.x, t1.x, r0.w
mul r0.x, r0.x, c0.x
frc r0.y, r0.x
add r0.x, r0.x, -r0.y
mul r1.z, r0.x, c0.y
mov r1.w, r0.y
mov r1.xy, t0
mov oC0, r1
"
				}
			}
		}
	}
	Fallback Off
}
