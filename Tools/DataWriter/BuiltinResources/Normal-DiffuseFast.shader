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
  // that the pass fogs (towards black) as the base pass under it does.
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
