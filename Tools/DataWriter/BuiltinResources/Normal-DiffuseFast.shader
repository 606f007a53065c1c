Shader "Diffuse Fast" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
  // Without vertex lights: the ambient term alone, under the pixel lights' passes.
  Pass {
    Tags { "LightMode" = "PixelOrNone" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
  // With vertex lights: ambient and the vertex lights.
  Pass {
    Tags { "LightMode" = "Vertex" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
  // One pass per pixel light, added on top: the light's diffuse term from the direction
  // towards it in object space, evaluated at the vertices; a point light ("POINT") falls off
  // as a vertex light does, 1 / (1 + 25 d^2 / range^2), d / range read from the falloff
  // coordinates 0.5 + 0.5 * (light-space position) / range of _SpotlightProjectionMatrix0,
  // a point light with a cube cookie ("POINT_COOKIE") by 1 / (1 + q d^2), q the quadratic
  // attenuation of the pass's light record. The light textures then multiply by their alpha
  // at every pixel: texture coordinate 1 carries the cookie's coordinates (projective for a
  // spot light, the light-space direction for a cube cookie), texture coordinate 2 the spot
  // light's falloff ramp coordinate z / range; for the other lights both read the middle of
  // their (white or falloff) textures, where the alpha is 1. The position is left to the
  // fixed-function transform, so that the pass lands at exactly the base pass's depth and
  // passes its depth test everywhere; the fog coordinate is the fixed-function path's, so
  // that the pass fogs (towards black) as the base pass under it does. The Direct3D 9
  // programs compute the same values; their position is the model-view-projection product
  // (vertex programs there replace the whole transform).
  Pass {
    Tags { "LightMode" = "Pixel" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    Program "" {
      SubProgram "opengl" {
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Local 0, [_ObjectSpaceLightPos0]
        Local 1, [_ModelLightColor0]
        "!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM lightPosition = program.local[0];
PARAM lightColor = program.local[1];
PARAM zero = { 0, 0, 0, 0 };
PARAM centre = { 0.5, 0.5, 0.5, 1 };
TEMP toLight, lengthSquared, lambert;
MAD toLight, -vertex.position, lightPosition.wwww, lightPosition;
DP3 lengthSquared.x, toLight, toLight;
RSQ lengthSquared.x, lengthSquared.x;
MUL toLight.xyz, toLight, lengthSquared.x;
DP3 lambert.x, vertex.normal, toLight;
MAX lambert.x, lambert.x, zero.x;
MUL result.color.primary.xyz, lightColor, lambert.x;
MOV result.color.primary.w, lightColor.w;
MOV result.texcoord[0], vertex.texcoord[0];
MOV result.texcoord[1], centre;
MOV result.texcoord[2], centre;
#include "Programs/EyeDepthFog.instructions"
END
"
      }
      SubProgram "opengl" {
        Keywords { "POINT" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Local 0, [_ObjectSpaceLightPos0]
        Local 1, [_ModelLightColor0]
        Matrix 4, [_SpotlightProjectionMatrix0]
        "!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM lightPosition = program.local[0];
PARAM lightColor = program.local[1];
PARAM zero = { 0, 0, 0, 0 };
PARAM centre = { 0.5, 0.5, 0.5, 1 };
PARAM falloffMatrix[4] = { program.local[4..7] };
TEMP toLight, lengthSquared, lambert, falloff;
MAD toLight, -vertex.position, lightPosition.wwww, lightPosition;
DP3 lengthSquared.x, toLight, toLight;
RSQ lengthSquared.x, lengthSquared.x;
MUL toLight.xyz, toLight, lengthSquared.x;
DP3 lambert.x, vertex.normal, toLight;
MAX lambert.x, lambert.x, zero.x;
DP4 falloff.x, falloffMatrix[0], vertex.position;
DP4 falloff.y, falloffMatrix[1], vertex.position;
DP4 falloff.z, falloffMatrix[2], vertex.position;
SUB falloff.xyz, falloff, 0.5;
DP3 falloff.w, falloff, falloff;
MAD falloff.w, falloff.w, 100, 1;
RCP falloff.w, falloff.w;
MUL lambert.x, lambert.x, falloff.w;
MUL result.color.primary.xyz, lightColor, lambert.x;
MOV result.color.primary.w, lightColor.w;
MOV result.texcoord[0], vertex.texcoord[0];
MOV result.texcoord[1], centre;
MOV result.texcoord[2], centre;
#include "Programs/EyeDepthFog.instructions"
END
"
      }
      SubProgram "opengl" {
        Keywords { "SPOT" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Local 0, [_ObjectSpaceLightPos0]
        Local 1, [_ModelLightColor0]
        Matrix 4, [_SpotlightProjectionMatrix0]
        Matrix 8, [_SpotlightProjectionMatrixB0]
        "!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM lightPosition = program.local[0];
PARAM lightColor = program.local[1];
PARAM zero = { 0, 0, 0, 0 };
PARAM cookieMatrix[4] = { program.local[4..7] };
PARAM falloffMatrix[4] = { program.local[8..11] };
PARAM one = { 1, 1, 1, 1 };
TEMP toLight, lengthSquared, lambert;
MAD toLight, -vertex.position, lightPosition.wwww, lightPosition;
DP3 lengthSquared.x, toLight, toLight;
RSQ lengthSquared.x, lengthSquared.x;
MUL toLight.xyz, toLight, lengthSquared.x;
DP3 lambert.x, vertex.normal, toLight;
MAX lambert.x, lambert.x, zero.x;
DP4 result.texcoord[1].x, cookieMatrix[0], vertex.position;
DP4 result.texcoord[1].y, cookieMatrix[1], vertex.position;
DP4 result.texcoord[1].z, cookieMatrix[2], vertex.position;
DP4 result.texcoord[1].w, cookieMatrix[3], vertex.position;
DP4 result.texcoord[2].x, falloffMatrix[0], vertex.position;
DP4 result.texcoord[2].y, falloffMatrix[1], vertex.position;
MOV result.texcoord[2].zw, one;
MUL result.color.primary.xyz, lightColor, lambert.x;
MOV result.color.primary.w, lightColor.w;
MOV result.texcoord[0], vertex.texcoord[0];
#include "Programs/EyeDepthFog.instructions"
END
"
      }
      SubProgram "opengl" {
        Keywords { "DIRECTIONAL_COOKIE" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Local 0, [_ObjectSpaceLightPos0]
        Local 1, [_ModelLightColor0]
        Matrix 4, [_SpotlightProjectionMatrix0]
        "!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM lightPosition = program.local[0];
PARAM lightColor = program.local[1];
PARAM zero = { 0, 0, 0, 0 };
PARAM cookieMatrix[4] = { program.local[4..7] };
PARAM centre = { 0.5, 0.5, 0.5, 1 };
TEMP toLight, lengthSquared, lambert;
MAD toLight, -vertex.position, lightPosition.wwww, lightPosition;
DP3 lengthSquared.x, toLight, toLight;
RSQ lengthSquared.x, lengthSquared.x;
MUL toLight.xyz, toLight, lengthSquared.x;
DP3 lambert.x, vertex.normal, toLight;
MAX lambert.x, lambert.x, zero.x;
DP4 result.texcoord[1].x, cookieMatrix[0], vertex.position;
DP4 result.texcoord[1].y, cookieMatrix[1], vertex.position;
MOV result.texcoord[1].zw, centre;
MOV result.texcoord[2], centre;
MUL result.color.primary.xyz, lightColor, lambert.x;
MOV result.color.primary.w, lightColor.w;
MOV result.texcoord[0], vertex.texcoord[0];
#include "Programs/EyeDepthFog.instructions"
END
"
      }
      SubProgram "opengl" {
        Keywords { "POINT_COOKIE" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Local 0, [_ObjectSpaceLightPos0]
        Local 1, [_ModelLightColor0]
        Matrix 4, [_SpotlightProjectionMatrix0]
        "!!ARBvp1.0
OPTION ARB_position_invariant;
PARAM lightPosition = program.local[0];
PARAM lightColor = program.local[1];
PARAM zero = { 0, 0, 0, 0 };
PARAM lightSpace[4] = { program.local[4..7] };
PARAM centre = { 0.5, 0.5, 0.5, 1 };
TEMP fromLight;
TEMP toLight, lengthSquared, lambert;
MAD toLight, -vertex.position, lightPosition.wwww, lightPosition;
DP3 lengthSquared.x, toLight, toLight;
RSQ lengthSquared.x, lengthSquared.x;
MUL toLight.xyz, toLight, lengthSquared.x;
DP3 lambert.x, vertex.normal, toLight;
MAX lambert.x, lambert.x, zero.x;
DP4 fromLight.x, lightSpace[0], vertex.position;
DP4 fromLight.y, lightSpace[1], vertex.position;
DP4 fromLight.z, lightSpace[2], vertex.position;
MOV result.texcoord[1].xyz, fromLight;
MOV result.texcoord[1].w, centre.w;
MOV result.texcoord[2], centre;
DP3 fromLight.w, fromLight, fromLight;
MAD fromLight.w, fromLight.w, state.light[0].attenuation.z, 1;
RCP fromLight.w, fromLight.w;
MUL lambert.x, lambert.x, fromLight.w;
MUL result.color.primary.xyz, lightColor, lambert.x;
MOV result.color.primary.w, lightColor.w;
MOV result.texcoord[0], vertex.texcoord[0];
#include "Programs/EyeDepthFog.instructions"
END
"
      }
      SubProgram "d3d9" {
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Matrix 0, [glstate_matrix_mvp]
        Matrix 4, [glstate_matrix_modelview0]
        Local 8, [_ObjectSpaceLightPos0]
        Local 9, [_ModelLightColor0]
        "vs_2_0
def c20, 0, 0.5, 1, 100
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r3.x, v0, c6
abs oFog, r3.x
mad r0, -v0, c8.w, c8
dp3 r1.x, r0, r0
rsq r1.x, r1.x
mul r0.xyz, r0, r1.x
dp3 r1.x, v1, r0
max r1.x, r1.x, c20.x
mov oT1, c20.yyyz
mov oT2, c20.yyyz
mul oD0.xyz, c9, r1.x
mov oD0.w, c9.w
mov oT0, v2
"
      }
      SubProgram "d3d9" {
        Keywords { "POINT" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Matrix 0, [glstate_matrix_mvp]
        Matrix 4, [glstate_matrix_modelview0]
        Local 8, [_ObjectSpaceLightPos0]
        Local 9, [_ModelLightColor0]
        Matrix 10, [_SpotlightProjectionMatrix0]
        "vs_2_0
def c20, 0, 0.5, 1, 100
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r3.x, v0, c6
abs oFog, r3.x
mad r0, -v0, c8.w, c8
dp3 r1.x, r0, r0
rsq r1.x, r1.x
mul r0.xyz, r0, r1.x
dp3 r1.x, v1, r0
max r1.x, r1.x, c20.x
dp4 r2.x, c10, v0
dp4 r2.y, c11, v0
dp4 r2.z, c12, v0
add r2.xyz, r2, -c20.y
dp3 r2.w, r2, r2
mad r2.w, r2.w, c20.w, c20.z
rcp r2.w, r2.w
mul r1.x, r1.x, r2.w
mov oT1, c20.yyyz
mov oT2, c20.yyyz
mul oD0.xyz, c9, r1.x
mov oD0.w, c9.w
mov oT0, v2
"
      }
      SubProgram "d3d9" {
        Keywords { "SPOT" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Matrix 0, [glstate_matrix_mvp]
        Matrix 4, [glstate_matrix_modelview0]
        Local 8, [_ObjectSpaceLightPos0]
        Local 9, [_ModelLightColor0]
        Matrix 10, [_SpotlightProjectionMatrix0]
        Matrix 14, [_SpotlightProjectionMatrixB0]
        "vs_2_0
def c20, 0, 0.5, 1, 100
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r3.x, v0, c6
abs oFog, r3.x
mad r0, -v0, c8.w, c8
dp3 r1.x, r0, r0
rsq r1.x, r1.x
mul r0.xyz, r0, r1.x
dp3 r1.x, v1, r0
max r1.x, r1.x, c20.x
dp4 oT1.x, c10, v0
dp4 oT1.y, c11, v0
dp4 oT1.z, c12, v0
dp4 oT1.w, c13, v0
dp4 oT2.x, c14, v0
dp4 oT2.y, c15, v0
mov oT2.zw, c20.z
mul oD0.xyz, c9, r1.x
mov oD0.w, c9.w
mov oT0, v2
"
      }
      SubProgram "d3d9" {
        Keywords { "DIRECTIONAL_COOKIE" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Matrix 0, [glstate_matrix_mvp]
        Matrix 4, [glstate_matrix_modelview0]
        Local 8, [_ObjectSpaceLightPos0]
        Local 9, [_ModelLightColor0]
        Matrix 10, [_SpotlightProjectionMatrix0]
        "vs_2_0
def c20, 0, 0.5, 1, 100
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r3.x, v0, c6
abs oFog, r3.x
mad r0, -v0, c8.w, c8
dp3 r1.x, r0, r0
rsq r1.x, r1.x
mul r0.xyz, r0, r1.x
dp3 r1.x, v1, r0
max r1.x, r1.x, c20.x
dp4 oT1.x, c10, v0
dp4 oT1.y, c11, v0
mov oT1.zw, c20.yyyz
mov oT2, c20.yyyz
mul oD0.xyz, c9, r1.x
mov oD0.w, c9.w
mov oT0, v2
"
      }
      SubProgram "d3d9" {
        Keywords { "POINT_COOKIE" }
        Bind "vertex", vertex
        Bind "normal", normal
        Bind "texcoord", texcoord0
        Matrix 0, [glstate_matrix_mvp]
        Matrix 4, [glstate_matrix_modelview0]
        Local 8, [_ObjectSpaceLightPos0]
        Local 9, [_ModelLightColor0]
        Matrix 10, [_SpotlightProjectionMatrix0]
        Local 18, [glstate_light0_attenuation]
        "vs_2_0
def c20, 0, 0.5, 1, 100
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r3.x, v0, c6
abs oFog, r3.x
mad r0, -v0, c8.w, c8
dp3 r1.x, r0, r0
rsq r1.x, r1.x
mul r0.xyz, r0, r1.x
dp3 r1.x, v1, r0
max r1.x, r1.x, c20.x
dp4 r2.x, c10, v0
dp4 r2.y, c11, v0
dp4 r2.z, c12, v0
mov oT1.xyz, r2
mov oT1.w, c20.z
mov oT2, c20.yyyz
dp3 r2.w, r2, r2
mad r2.w, r2.w, c18.z, c20.z
rcp r2.w, r2.w
mul r1.x, r1.x, r2.w
mul oD0.xyz, c9, r1.x
mov oD0.w, c9.w
mov oT0, v2
"
      }
      // On Direct3D 9 the texture stages below would read the spot light's cookie without
      // dividing its coordinates by w (its stages divide only with a projective texture
      // matrix, which the vertex programs replace): a pixel program of the stages' colour
      // does the divide. OpenGL's stages always divide, and keep them.
      SubProgram "d3d9" {
        SetTexture [_MainTex] {2D}
        SetTexture [_LightTexture0] {2D}
        SetTexture [_LightTextureB0] {2D}
"ps_2_0
dcl v0
dcl t0.xy
dcl t1
dcl t2.xy
dcl_2d s0
dcl_2d s1
dcl_2d s2
texld r0, t0, s0
texldp r1, t1, s1
texld r2, t2, s2
mul r0, r0, v0
mul r1.w, r1.w, r2.w
mul r0.xyz, r0, r1.w
mov oC0, r0
"
      }
      SubProgram "d3d9" {
        Keywords { "POINT_COOKIE" }
        SetTexture [_MainTex] {2D}
        SetTexture [_LightTexture0] {Cube}
        SetTexture [_LightTextureB0] {2D}
"ps_2_0
dcl v0
dcl t0.xy
dcl t1.xyz
dcl t2.xy
dcl_2d s0
dcl_cube s1
dcl_2d s2
texld r0, t0, s0
texld r1, t1, s1
texld r2, t2, s2
mul r0, r0, v0
mul r1.w, r1.w, r2.w
mul r0.xyz, r0, r1.w
mov oC0, r0
"
      }
    }
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
    SetTexture [_LightTexture0] { Combine previous * texture alpha, previous }
    SetTexture [_LightTextureB0] { Combine previous * texture alpha, previous }
  }
}
// Where vertex programs cannot run: every light at the vertices, as the vertex-lit shader.
SubShader {
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
}
}
