#pragma once
// The numbers the device operations take and the small records they pass. Callers hold
// these values as plain integers (parsed from shader text, read from data), so the
// operations take ints and the enumerations only name the values.

#include "Runtime/Math/Color.h"

#include <cstdint>

// Which device runs; code outside the device layer branches on it.
enum RendererType
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererNull = 2,
};

// Depth and alpha test functions. Disabled switches the test off.
enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
    kFuncCount = 9,
};

// Index 2 stands for the value last given to SetIndirectDepthWrite.
enum DepthWriteIndex
{
    kDepthWriteOff = 0,
    kDepthWriteOn = 1,
    kDepthWriteIndirect = 2,
    kDepthWriteCount = 3,
};

enum BlendFactor
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
    kBlendConstantColor = 11,
    kBlendOneMinusConstantColor = 12,
    kBlendConstantAlpha = 13,
    kBlendOneMinusConstantAlpha = 14,
    // The factors last given to SetIndirectBlendFactors.
    kBlendIndirectA = 15,
    kBlendIndirectB = 16,
    kBlendFactorCount = 17,
};

enum CullMode
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

enum NormalizationMode
{
    kNormalizationDisabled = 0,
    // Exact for uniform scale; devices without a rescale mode normalize instead.
    kNormalizationScale = 1,
    kNormalizationFull = 2,
};

enum ColorMaterialMode
{
    kColorMatDisabled = 0,
    kColorMatAmbient = 1,
    kColorMatDiffuse = 2,
    kColorMatSpecular = 3,
    kColorMatEmission = 4,
    kColorMatAmbientAndDiffuse = 5,
};

enum FogMode
{
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

// Immediate-mode primitives; only OpenGL accepts the line strip.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    // A 2D texture addressed in pixels.
    kTexDimRect = 5,
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

enum TexGenMode
{
    kTexGenDisabled = 0,
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
};

// Kinds of GPU programs; a GLSL program serves both stages.
enum GpuProgramKind
{
    kGpuProgramNone = -1,
    kGpuProgramVertexARB = 0,
    kGpuProgramFragmentATI = 1,
    kGpuProgramFragmentARB = 2,
    kGpuProgramGLSL = 3,
    kGpuProgramVertexD3D9 = 4,
    kGpuProgramPixelD3D9 = 5,
};

enum GpuProgramStage
{
    kGpuProgramStageVertex = 1,
    kGpuProgramStageFragment = 2,
};

enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    // The depth buffer as a texture.
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatCount = 3,
};

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

// +X, -X, +Y, -Y, +Z, -Z; Unknown when the target is not a cube face.
enum CubemapFace
{
    kCubeFaceUnknown = -1,
    kCubeFacePX = 0,
    kCubeFaceNX = 1,
    kCubeFacePY = 2,
    kCubeFaceNY = 3,
    kCubeFacePZ = 4,
    kCubeFaceNZ = 5,
};

// Bits of a colour mask.
enum ColorWriteMask
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15,
};

// Source vertex channels, in the order meshes store and interleave them.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTangent = 5,
    kShaderChannelCount = 6,
};

// A channel mask has bit i set when source channel i is present.
enum : std::uint32_t
{
    kShaderChannelsAll = (1u << kShaderChannelCount) - 1,
};

// Target slots a source channel can feed. Slot 0 is never bound; slot 4 is the
// shorthand for the texture coordinates of every unit.
enum VertexComponent
{
    kVertexCompNone = 0,
    kVertexCompVertex = 1,
    kVertexCompColor = 2,
    kVertexCompNormal = 3,
    kVertexCompTexCoord = 4,
    kVertexCompTexCoord0 = 5,
    kVertexCompTexCoord7 = 12,
    kVertexCompAttrib0 = 13,
    kVertexCompAttrib15 = 28,
    kVertexCompCount = 29,
};

enum
{
    kMaxSupportedTextureUnits = 16,
    kMaxSupportedVertexLights = 8,
    kMaxBuiltinVectorParams = 16,
};

// Light type of LightData.
enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};

// A fixed-function light as the light code uploads it.
struct LightData
{
    // w = 0 for a directional light, whose xyz is then the direction the light travels.
    float position[4] = {};
    float spotDirection[4] = {};
    // Diffuse and specular; ambient is always black.
    ColorRGBAf color;
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    // Degrees; -1 for a light that is not a spot light.
    float spotAngle = -1.0f;
    std::int32_t type = kLightPoint;
};

// A built-in vector parameter of the bound GPU programs: the texture property `key`
// whose scale-and-offset vector the program parameter `slot` receives.
struct BuiltinVectorParam
{
    std::int32_t programKind = kGpuProgramNone;
    // Program parameter index (assembly programs) or uniform location (GLSL).
    std::int32_t slot = 0;
    std::int32_t key = -1;
    float value[4] = {};
};

// Two words whose meaning belongs to the code that fills them (texture environments
// for texture units, the light set-up for lights); the device only clears them.
struct BindingRecord
{
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// Opaque device objects; only the device that made a handle can look inside it.
struct TextureCombinersHandleData;
typedef TextureCombinersHandleData* TextureCombinersHandle;
struct RenderTextureHandleData;
typedef RenderTextureHandleData* RenderTextureHandle;

// Front faces are clockwise when an even number of the three winding flags is set.
inline bool IsFrontFaceClockwise(bool revertBackfacing, bool oddNegativeScale, bool invertProjection)
{
    return (static_cast<int>(revertBackfacing) + static_cast<int>(oddNegativeScale) +
            static_cast<int>(invertProjection)) % 2 == 0;
}

// A blend factor with the two indirect factors replaced by what they stand for.
inline int ResolveBlendFactor(int factor, int indirectA, int indirectB)
{
    if (factor == kBlendIndirectA)
        return indirectA;
    if (factor == kBlendIndirectB)
        return indirectB;
    return factor;
}

// Blending is off when the pair resolves to (One, Zero).
inline bool IsBlendingDisabled(int srcFactor, int dstFactor, int indirectA, int indirectB)
{
    return ResolveBlendFactor(srcFactor, indirectA, indirectB) == kBlendOne &&
           ResolveBlendFactor(dstFactor, indirectA, indirectB) == kBlendZero;
}

// Whether depth writes are on for a depth-write index; `indirect` is the value last
// given to SetIndirectDepthWrite. Other indices write nothing.
inline bool ResolveDepthWrite(int depthWriteIndex, bool indirect)
{
    if (depthWriteIndex == kDepthWriteIndirect)
        return indirect;
    return depthWriteIndex == kDepthWriteOn;
}

// 0 for 0 or fewer bits, 16-bit up to 16 bits, 24-bit above.
inline int DepthBufferFormatFromBits(int bits)
{
    if (bits <= 0)
        return kDepthFormatNone;
    if (bits <= 16)
        return kDepthFormat16;
    return kDepthFormat24;
}
