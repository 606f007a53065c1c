Shader "Hidden/Camera-DepthTexture" {
	// Draws the depth of opaque objects. Where depth textures are colour targets of one
	// float channel (Direct3D 9), the pass writes the window depth z / w as colour: the
	// vertex program hands the clip position's z and w on, and the pixel divides them.
	SubShader {
		Tags { "RenderType"="Opaque" }
		Pass {
			Fog { Mode Off }
			Program "" {
				SubProgram "d3d9" {
					Bind "vertex", vertex
					Matrix 0, [glstate_matrix_mvp]
"vs_2_0
dcl_position v0
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
dp4 r0.w, v0, c3
mov oPos, r0
mov oT0.xy, r0.zw
"
				}
			}
			Program "" {
				SubProgram "d3d9" {
"ps_2_0
dcl t0.xy
rcp r0.w, t0.y
mul r0, t0.x, r0.w
mov oC0, r0
"
				}
			}
		}
	}
	// Where depth textures are depth targets (OpenGL), only depth is written.
	SubShader {
		Tags { "RenderType"="Opaque" }
		Pass {
			Fog { Mode Off }
			ColorMask 0
		}
	}
	Fallback Off
}
