Shader "GUI/Text Shader" {
Properties {
  _MainTex ("Font Texture", 2D) = "white" {}
  _Color ("Text Color", Color) = (1, 1, 1, 1)
}
SubShader {
  Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
  Lighting Off
  Cull Off
  ZWrite Off
  Fog { Mode Off }
  Blend SrcAlpha OneMinusSrcAlpha
  // The text colour, its alpha scaled by the glyph's coverage.
  Pass {
    SetTexture [_MainTex] { ConstantColor [_Color] combine constant, constant * texture alpha }
  }
}
}
