#pragma once
// What the graphics hardware and driver can do. The factory of the device that is
// created fills the record once, before the device exists; it is read-only afterwards,
// so readers on any thread need no lock. Driver workarounds are changes to this record,
// so no other code tests vendor or renderer names.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <string>

struct GraphicsCaps
{
    std::string rendererString;
    std::string vendorString;
    // Raw version text of the API or driver.
    std::string versionString;
    // API name and version for display.
    std::string fullVersionString;
    // Driver file name and version; "n/a" when the driver cannot be identified.
    std::string driverString;

    // 5, 6, 7, 10, 20 or 30.
    std::int32_t shaderCaps = 0;
    float videoMemoryMB = 0.0f;

    std::int32_t maxLights = 0;
    std::int32_t maxAnisoLevel = 0;
    std::int32_t maxTexImageUnits = 0;
    std::int32_t maxTexCoords = 0;
    std::int32_t maxTexUnits = 0;
    std::int32_t maxTextureSize = 0;
    std::int32_t maxCubeMapSize = 0;
    std::int32_t maxRenderTextureSize = 0;

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasVertexPrograms = false;
    bool hasFragmentPrograms = false;
    // Fragment programs, an ATI text fragment shader, or more than two texture units.
    bool hasFragmentProgramsOrThreeUnits = false;
    bool hasMultisample = false;
    bool hasBlendColor = false;
    bool hasBlendSquare = false;
    bool hasBorderColor = false;
    bool hasEdgeClamp = false;
    bool hasS3TC = false;
    bool hasProjectedTextures = false;
    bool hasAutoMipMapGeneration = false;
    bool hasMultitexture = false;
    // Indexed by RenderTextureFormat.
    bool supportsRenderTextureFormat[kRTFormatCount] = {};
    bool hasCubeMap = false;
    bool has3DTexture = false;
    bool hasTextureRect = false;
    bool hasRenderToTexture = false;
    bool hasRenderToRectTexture = false;
    bool hasRenderToCubemap = false;
    // Vertex colours are stored with red and blue exchanged.
    bool usesBGRAVertexColors = false;

    // At most 16; 0 without vertex programs.
    std::int32_t maxVertexAttributes = 0;
    std::int32_t maxVertexProgramInstructions = 0;
    std::int32_t maxFragmentProgramInstructions = 0;
    std::int32_t maxFragmentProgramTexInstructions = 0;
    std::int32_t maxFragmentProgramAluInstructions = 0;
    std::int32_t maxFragmentProgramTemporaries = 0;

    bool hasGLSL = false;
    bool hasATIFragmentShader = false;
    bool hasATICombine3 = false;
    bool hasNVCombine4 = false;
    bool hasDot3 = false;
    bool hasSeparateSpecular = false;
    bool hasWGLPixelFormat = false;
    bool hasSwapControl = false;
    bool hasVBO = false;
    bool hasCompiledVertexArrays = false;
    // BGRA and packed pixel types upload as they are; otherwise texture data is converted.
    bool hasPackedPixelFormats = false;
    bool hasRescaleNormal = false;
    bool hasFramebufferObject = false;
    bool hasBindTexImage = false;
    bool hasNVRenderTextureRect = false;
    // Full-screen switches are refused and window contexts share nothing with the master.
    bool disableFullscreenToggle = false;

    // The format the Direct3D 9 upload converts formats into that the board lacks.
    std::int32_t d3dFallbackTextureFormat = 0;
    bool d3dHasPixelShaders = false;
    // Indexed by texture format 0 to 12.
    bool d3dTextureFormatSupported[13] = {};
    bool d3dHasA8 = false;
    bool d3dHasL8 = false;
    bool d3dHasA8L8 = false;
    bool d3dHasL16 = false;
    bool d3dHasVertexShader20 = false;
    bool d3dATITextureMatrixWorkaround = false;

    // Depth offset the render settings give every material pass after the first.
    float additivePassDepthOffsetFactor = 0.0f;
    float additivePassDepthOffsetUnits = 0.0f;
    float rgbaEncodeBias = 0.0f;
    bool disableFullscreen = false;
    bool d3dNVTextureMatrixWorkaround = false;
    bool noRenderToCubemap = false;
    bool noFullscreenAntialiasing = false;
    // The OpenGL factory refuses to make a device.
    bool openGLBroken = false;

    // Fills the record from the current OpenGL context and applies the driver rules;
    // built with the OpenGL device.
    void InitGL();

    // False for every value outside the three formats.
    bool SupportsRenderTextureFormat(int format) const
    {
        return format >= 0 && format < kRTFormatCount && supportsRenderTextureFormat[format];
    }
};

// Zeroed at program start.
extern GraphicsCaps gGraphicsCaps;
