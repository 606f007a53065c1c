Shader "Hidden/Shadow-ScreenBlur" {
Properties {
  _MainTex ("Collected shadows", Rect) = "white" {}
}
// Averages eight taps of the collected screen-space shadows around each pixel. The quad
// covers a target of the collected texture's size, so the window position of a fragment is
// its pixel centre in the rectangle texture, and _BlurOffsets0 to _BlurOffsets7 are offsets
// in its texels.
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
    }
  }
}
Fallback Off
}
