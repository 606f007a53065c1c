Shader "Reflective/VertexLit" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _ReflectColor ("Reflection Color", Color) = (1, 1, 1, 0.5)
  _MainTex ("Base (RGB) Reflection strength (A)", 2D) = "white" {}
  _Cube ("Reflection Cubemap", Cube) = "_Skybox" { TexGen CubeReflect }
}
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
  // The cube map looked up by the view reflected about the normal, weighted by
  // _ReflectColor and the main texture's alpha, added on top.
  Pass {
    Tags { "LightMode" = "Always" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
#include "Programs/ReflectVertex.program"
    SetTexture [_Cube] { ConstantColor [_ReflectColor] Combine texture * constant }
    SetTexture [_MainTex] { Combine previous * texture alpha, previous }
  }
}
// Where programs cannot run: every light at the vertices.
SubShader {
  // Ambient and every light at the vertices, in one pass.
  Pass {
    Tags { "LightMode" = "Always" }
    Material { Diffuse [_Color] Ambient [_Color] }
    Lighting On
    SetTexture [_MainTex] { Combine texture * primary, texture * primary }
  }
  // The cube map looked up by the view reflected about the normal (eye space, turned into
  // world space by the reflection matrix), weighted by _ReflectColor and the main
  // texture's alpha, added on top.
  Pass {
    Tags { "LightMode" = "Always" }
    Blend One One
    ZWrite Off
    Fog { Color (0, 0, 0, 0) }
    SetTexture [_Cube] { Matrix [_Reflection] ConstantColor [_ReflectColor] Combine texture * constant }
    SetTexture [_MainTex] { Combine previous * texture alpha, previous }
  }
}
Fallback "VertexLit"
}
