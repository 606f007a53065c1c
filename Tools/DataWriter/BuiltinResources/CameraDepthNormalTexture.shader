Shader "Hidden/Camera-DepthNormalTexture" {
	// Draws opaque objects as their view-space normal and depth: red and green hold the
	// normal's x and y mapped from -1..1 to 0..1, blue and alpha the window depth in two
	// bytes (blue the high part). A cleared texel, (0.5, 0.5, 1, 1), is a normal facing the
	// camera at the far plane. The position is the fixed-function transform's, so that the
	// depths are those of the objects' other passes.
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
			}
		}
	}
	Fallback Off
}
