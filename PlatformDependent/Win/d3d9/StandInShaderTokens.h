#pragma once
// Direct3D 9 shader tokens in their documented layout: the version token, instruction
// tokens (opcode, controls, length, co-issue), destination and source parameter tokens
// (register number and type, write mask or swizzle, modifiers) and the end token.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <vector>

enum D3DSHADER_INSTRUCTION_OPCODE_TYPE : DWORD
{
    D3DSIO_NOP = 0,
    D3DSIO_MOV = 1,
    D3DSIO_ADD = 2,
    D3DSIO_SUB = 3,
    D3DSIO_MAD = 4,
    D3DSIO_MUL = 5,
    D3DSIO_RCP = 6,
    D3DSIO_RSQ = 7,
    D3DSIO_DP3 = 8,
    D3DSIO_DP4 = 9,
    D3DSIO_MIN = 10,
    D3DSIO_MAX = 11,
    D3DSIO_SLT = 12,
    D3DSIO_SGE = 13,
    D3DSIO_EXP = 14,
    D3DSIO_LOG = 15,
    D3DSIO_LIT = 16,
    D3DSIO_DST = 17,
    D3DSIO_LRP = 18,
    D3DSIO_FRC = 19,
    D3DSIO_M4x4 = 20,
    D3DSIO_M4x3 = 21,
    D3DSIO_M3x4 = 22,
    D3DSIO_M3x3 = 23,
    D3DSIO_M3x2 = 24,
    D3DSIO_CALL = 25,
    D3DSIO_CALLNZ = 26,
    D3DSIO_LOOP = 27,
    D3DSIO_RET = 28,
    D3DSIO_ENDLOOP = 29,
    D3DSIO_LABEL = 30,
    D3DSIO_DCL = 31,
    D3DSIO_POW = 32,
    D3DSIO_CRS = 33,
    D3DSIO_SGN = 34,
    D3DSIO_ABS = 35,
    D3DSIO_NRM = 36,
    D3DSIO_SINCOS = 37,
    D3DSIO_REP = 38,
    D3DSIO_ENDREP = 39,
    D3DSIO_IF = 40,
    D3DSIO_IFC = 41,
    D3DSIO_ELSE = 42,
    D3DSIO_ENDIF = 43,
    D3DSIO_BREAK = 44,
    D3DSIO_BREAKC = 45,
    D3DSIO_MOVA = 46,
    D3DSIO_DEFB = 47,
    D3DSIO_DEFI = 48,
    D3DSIO_TEXCOORD = 64,
    D3DSIO_TEXKILL = 65,
    D3DSIO_TEX = 66,
    D3DSIO_TEXBEM = 67,
    D3DSIO_TEXBEML = 68,
    D3DSIO_TEXREG2AR = 69,
    D3DSIO_TEXREG2GB = 70,
    D3DSIO_TEXM3x2PAD = 71,
    D3DSIO_TEXM3x2TEX = 72,
    D3DSIO_TEXM3x3PAD = 73,
    D3DSIO_TEXM3x3TEX = 74,
    D3DSIO_TEXM3x3SPEC = 76,
    D3DSIO_TEXM3x3VSPEC = 77,
    D3DSIO_EXPP = 78,
    D3DSIO_LOGP = 79,
    D3DSIO_CND = 80,
    D3DSIO_DEF = 81,
    D3DSIO_TEXREG2RGB = 82,
    D3DSIO_TEXDP3TEX = 83,
    D3DSIO_TEXM3x2DEPTH = 84,
    D3DSIO_TEXDP3 = 85,
    D3DSIO_TEXM3x3 = 86,
    D3DSIO_TEXDEPTH = 87,
    D3DSIO_CMP = 88,
    D3DSIO_BEM = 89,
    D3DSIO_DP2ADD = 90,
    D3DSIO_DSX = 91,
    D3DSIO_DSY = 92,
    D3DSIO_TEXLDD = 93,
    D3DSIO_SETP = 94,
    D3DSIO_TEXLDL = 95,
    D3DSIO_BREAKP = 96,
    D3DSIO_PHASE = 0xFFFD,
    D3DSIO_COMMENT = 0xFFFE,
    D3DSIO_END = 0xFFFF,
};

enum D3DSHADER_PARAM_REGISTER_TYPE : DWORD
{
    D3DSPR_TEMP = 0,
    D3DSPR_INPUT = 1,
    D3DSPR_CONST = 2,
    D3DSPR_ADDR = 3,
    D3DSPR_TEXTURE = 3,
    D3DSPR_RASTOUT = 4,
    D3DSPR_ATTROUT = 5,
    D3DSPR_TEXCRDOUT = 6,
    D3DSPR_OUTPUT = 6,
    D3DSPR_CONSTINT = 7,
    D3DSPR_COLOROUT = 8,
    D3DSPR_DEPTHOUT = 9,
    D3DSPR_SAMPLER = 10,
    D3DSPR_CONST2 = 11,
    D3DSPR_CONST3 = 12,
    D3DSPR_CONST4 = 13,
    D3DSPR_CONSTBOOL = 14,
    D3DSPR_LOOP = 15,
    D3DSPR_TEMPFLOAT16 = 16,
    D3DSPR_MISCTYPE = 17,
    D3DSPR_LABEL = 18,
    D3DSPR_PREDICATE = 19,
};

// Register numbers of D3DSPR_RASTOUT and D3DSPR_MISCTYPE.
constexpr DWORD D3DSRO_POSITION = 0;
constexpr DWORD D3DSRO_FOG = 1;
constexpr DWORD D3DSRO_POINT_SIZE = 2;
constexpr DWORD D3DSMO_POSITION = 0;
constexpr DWORD D3DSMO_FACE = 1;

enum D3DSHADER_PARAM_SRCMOD_TYPE : DWORD
{
    D3DSPSM_NONE = 0,
    D3DSPSM_NEG = 1,
    D3DSPSM_BIAS = 2,
    D3DSPSM_BIASNEG = 3,
    D3DSPSM_SIGN = 4,
    D3DSPSM_SIGNNEG = 5,
    D3DSPSM_COMP = 6,
    D3DSPSM_X2 = 7,
    D3DSPSM_X2NEG = 8,
    D3DSPSM_DZ = 9,
    D3DSPSM_DW = 10,
    D3DSPSM_ABS = 11,
    D3DSPSM_ABSNEG = 12,
    D3DSPSM_NOT = 13,
};

enum D3DSAMPLER_TEXTURE_TYPE : DWORD
{
    D3DSTT_UNKNOWN = 0,
    D3DSTT_2D = 2u << 27,
    D3DSTT_CUBE = 3u << 27,
    D3DSTT_VOLUME = 4u << 27,
};

// Comparisons of ifc, breakc and setp, in the instruction's control bits.
enum D3DSHADER_COMPARISON : DWORD
{
    D3DSPC_GT = 1,
    D3DSPC_EQ = 2,
    D3DSPC_GE = 3,
    D3DSPC_LT = 4,
    D3DSPC_NE = 5,
    D3DSPC_LE = 6,
};

constexpr DWORD D3DSI_OPCODE_MASK = 0x0000FFFF;
constexpr int D3DSP_OPCODESPECIFICCONTROL_SHIFT = 16;
constexpr DWORD D3DSP_OPCODESPECIFICCONTROL_MASK = 0x00FF0000;
constexpr int D3DSI_INSTLENGTH_SHIFT = 24;
constexpr DWORD D3DSI_INSTLENGTH_MASK = 0x0F000000;
constexpr DWORD D3DSHADER_INSTRUCTION_PREDICATED = 1u << 28;
constexpr DWORD D3DSI_COISSUE = 1u << 30;
// texld's controls: texldp divides by w, texldb biases the level by w.
constexpr DWORD D3DSI_TEXLD_PROJECT = 1u << 16;
constexpr DWORD D3DSI_TEXLD_BIAS = 2u << 16;

constexpr DWORD D3DSP_REGNUM_MASK = 0x000007FF;
constexpr int D3DSP_REGTYPE_SHIFT = 28;
constexpr int D3DSP_REGTYPE_SHIFT2 = 8;
constexpr DWORD D3DSP_REGTYPE_MASK = 0x70000000;
constexpr DWORD D3DSP_REGTYPE_MASK2 = 0x00001800;
constexpr DWORD D3DSHADER_ADDRMODE_RELATIVE = 1u << 13;
constexpr DWORD D3DSP_WRITEMASK_0 = 0x00010000;
constexpr DWORD D3DSP_WRITEMASK_1 = 0x00020000;
constexpr DWORD D3DSP_WRITEMASK_2 = 0x00040000;
constexpr DWORD D3DSP_WRITEMASK_3 = 0x00080000;
constexpr DWORD D3DSP_WRITEMASK_ALL = 0x000F0000;
constexpr int D3DSP_DSTMOD_SHIFT = 20;
constexpr DWORD D3DSPDM_SATURATE = 1u << 20;
constexpr DWORD D3DSPDM_PARTIALPRECISION = 2u << 20;
constexpr DWORD D3DSPDM_MSAMPCENTROID = 4u << 20;
constexpr int D3DSP_DSTSHIFT_SHIFT = 24;
constexpr DWORD D3DSP_DSTSHIFT_MASK = 0x0F000000;
constexpr int D3DSP_SWIZZLE_SHIFT = 16;
constexpr DWORD D3DSP_SWIZZLE_MASK = 0x00FF0000;
constexpr DWORD D3DSP_NOSWIZZLE = 0x00E40000;
constexpr int D3DSP_SRCMOD_SHIFT = 24;
constexpr DWORD D3DSP_SRCMOD_MASK = 0x0F000000;
constexpr int D3DSP_DCL_USAGE_SHIFT = 0;
constexpr DWORD D3DSP_DCL_USAGE_MASK = 0x0000000F;
constexpr int D3DSP_DCL_USAGEINDEX_SHIFT = 16;
constexpr DWORD D3DSP_DCL_USAGEINDEX_MASK = 0x000F0000;
constexpr DWORD D3DSP_TEXTURETYPE_MASK = 0x78000000;
constexpr DWORD D3DPS_END = 0x0000FFFF;
constexpr DWORD D3DVS_END = 0x0000FFFF;

constexpr DWORD ShaderRegisterType(DWORD token)
{
    return ((token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) |
           ((token & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2);
}

constexpr DWORD ShaderRegisterTypeBits(DWORD type)
{
    return ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) |
           ((type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2);
}

constexpr bool IsPixelShaderVersion(DWORD version) { return (version & 0xFFFF0000u) == 0xFFFF0000u; }
constexpr bool IsVertexShaderVersion(DWORD version) { return (version & 0xFFFF0000u) == 0xFFFE0000u; }
constexpr int ShaderMajorVersion(DWORD version) { return static_cast<int>((version >> 8) & 0xFF); }
constexpr int ShaderMinorVersion(DWORD version) { return static_cast<int>(version & 0xFF); }
