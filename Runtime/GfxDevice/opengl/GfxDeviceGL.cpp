/*
 * Drives OpenGL through the gGL function table while keeping in m_State a record of what was last
 * sent, so that a cached setter calls the driver just when a value differs. Resetting the record
 * marks values as unknown, and InvalidateState then brings driver and record to a common starting
 * point, which is needed whenever OpenGL may have changed behind the record. Cached setters begin
 * with BeginSetter or test m_CacheBypassed themselves, so that bypassing the cache makes them send
 * again. Programs are set before their built-in vector parameters, which BeforeDrawCall uploads
 * ahead of a draw. The constructor already calls OpenGL, so PrepareGLDeviceContext has to succeed
 * first.
 */
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"

#include "Runtime/GfxDevice/DynamicVertexBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/TextureStage.h"
#include "Runtime/GfxDevice/opengl/GLBufferState.h"
#include "Runtime/GfxDevice/opengl/GLContext.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLExtensions.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"
#include "Runtime/GfxDevice/opengl/RenderTextureGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/GfxDevice/opengl/VertexBufferGL.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Indexed by compare function. The leading 0 belongs to the disabled function and never reaches
// OpenGL, because the depth and alpha setters switch their test off in that case instead of
// looking it up.
const GLenum kCompareFunctions[kFuncCount] = {0,         GL_NEVER,  GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// Holds the direct factors, which all lie below kBlendIndirectA. Factors from there on are
// placeholders with no entry here; they are looked up in m_IndirectBlend, so a factor must be
// compared with kBlendIndirectA before this table is indexed.
const GLenum kBlendFactors[kBlendIndirectA] = {
    GL_ZERO,           GL_ONE,           GL_DST_COLOR,          GL_SRC_COLOR,
    GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA, GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA};

const GLenum kColorMaterialModes[] = {0, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE};
const GLenum kFogModes[] = {0, GL_LINEAR, GL_EXP, GL_EXP2};
const GLenum kImmediatePrimitives[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES, GL_LINE_STRIP};
// Indexed by texture dimension, with 0 in the place of kTexDimNone. Code that disables or binds a
// target must rule out both kTexDimNone and the unknown value -1 before it indexes this table.
const GLenum kTextureTargets[] = {0, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP_ARB,
                                  GL_TEXTURE_RECTANGLE_ARB};
const GLenum kMipMapFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
const GLenum kTexGenModes[] = {0, GL_SPHERE_MAP, GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_REFLECTION_MAP_ARB,
                               GL_NORMAL_MAP_ARB};
// The positions are the operation numbers inside the combiner words. Positions 6 and 7, the two
// dot3 operations, are also tested by number in CreateTextureCombiners and ApplyCombiners, so
// entries must not be moved.
const GLenum kCombinerOperations[] = {GL_REPLACE,     GL_MODULATE,     GL_ADD,          GL_ADD_SIGNED_ARB,
                                      GL_SUBTRACT_ARB, GL_INTERPOLATE_ARB, GL_DOT3_RGB_ARB, GL_DOT3_RGBA_ARB};
// Indexed by the two mode bits of a three-operand operation. Mode 0 needs no vendor extension
// beyond the combiners, while CreateTextureCombiners tests modes 1 to 3 by number against the
// device's capabilities.
const GLenum kThreeOperandModes[] = {GL_INTERPOLATE_ARB, GL_MODULATE_ADD_ATI, GL_MODULATE_SIGNED_ADD_ATI,
                                     GL_MODULATE_SUBTRACT_ATI};
const GLenum kCombinerSources[] = {GL_PREVIOUS_ARB, GL_TEXTURE, GL_CONSTANT_ARB, GL_PRIMARY_COLOR_ARB};
// Bit 0 of the index selects alpha over colour and bit 1 selects one minus the value.
// SetCombinerArgument depends on this layout when it forces the alpha form by setting bit 0.
const GLenum kCombinerOperands[] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA};

const GLenum kRGBSources[] = {GL_SOURCE0_RGB_ARB, GL_SOURCE1_RGB_ARB, GL_SOURCE2_RGB_ARB, GL_SOURCE3_RGB_NV};
const GLenum kAlphaSources[] = {GL_SOURCE0_ALPHA_ARB, GL_SOURCE1_ALPHA_ARB, GL_SOURCE2_ALPHA_ARB,
                                GL_SOURCE3_ALPHA_NV};
const GLenum kRGBOperands[] = {GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB, GL_OPERAND3_RGB_NV};
const GLenum kAlphaOperands[] = {GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB, GL_OPERAND2_ALPHA_ARB,
                                 GL_OPERAND3_ALPHA_NV};

// Float entries reset to NaN, which no value equals: the reset values a table of sentinels
// would give (-1, -1000) are values a caller may send, and a fog end of -1 right after a
// reset would then never reach OpenGL.
const float kResetFloat = std::numeric_limits<float>::quiet_NaN();
// SameColor reports a difference for this colour even when it is compared with itself, so a cached
// colour reset to it is sent on the next call whatever the caller passes.
const ColorRGBAf kResetColor{kResetFloat, kResetFloat, kResetFloat, kResetFloat};

// The table's size is deduced from the array, so the bound follows when a table grows. The sign is
// tested before the cast, since a negative index would turn into a huge unsigned one.
template <typename T, size_t N>
bool InTable(int index, const T (&)[N])
{
    return index >= 0 && static_cast<size_t>(index) < N;
}

bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

GLuint TextureName(int textureID)
{
    // A negative ID is its unsigned value; the device never generates names itself.
    return static_cast<GLuint>(textureID);
}

void SetEnabled(GLenum capability, bool enabled)
{
    if (enabled)
        gGL.glEnable(capability);
    else
        gGL.glDisable(capability);
}

// The texture targets the device has, by dimension.
bool HasTextureTarget(int dimension)
{
    switch (dimension)
    {
    case kTexDim3D: return gGraphicsCaps.has3DTexture;
    case kTexDimCube: return gGraphicsCaps.hasCubeMap;
    case kTexDimRect: return gGraphicsCaps.hasTextureRect;
    default: return dimension == kTexDim1D || dimension == kTexDim2D;
    }
}

// Works on the active texture unit, so the caller selects the unit first. Passing kTexDimNone
// keeps no target. Targets the device lacks are skipped, because glDisable with an unknown target
// raises an OpenGL error.
void DisableAllTextureTargetsBut(int keptDimension)
{
    for (int dimension = kTexDim1D; dimension <= kTexDimRect; ++dimension)
        if (dimension != keptDimension && HasTextureTarget(dimension))
            gGL.glDisable(kTextureTargets[dimension]);
}

// Returns 0 for GLSL and for no program, which have no assembly program target.
// SwitchOffProgramKind relies on that 0 to tell that there is nothing to disable.
GLenum ProgramTarget(int kind)
{
    switch (kind)
    {
    case kGpuProgramVertexARB: return GL_VERTEX_PROGRAM_ARB;
    case kGpuProgramFragmentATI: return GL_TEXT_FRAGMENT_SHADER_ATI;
    case kGpuProgramFragmentARB: return GL_FRAGMENT_PROGRAM_ARB;
    default: return 0;
    }
}

bool IsGLProgramKind(int kind)
{
    return kind == kGpuProgramNone || kind == kGpuProgramVertexARB || kind == kGpuProgramFragmentATI ||
           kind == kGpuProgramFragmentARB || kind == kGpuProgramGLSL;
}

// One argument of a combiner: source from bits 0-1, operand from bits 2-3 (alpha,
// one minus); forceAlpha picks the alpha form of the operand.
void SetCombinerArgument(int argument, int sourceByte, bool alpha, bool forceAlpha)
{
    // A source byte of 5 (binary 0101) reads source 1, the texture, through operand 1, its alpha.
    // A byte of 10 (binary 1010) reads source 2, the constant, as one minus colour; with
    // forceAlpha the operand goes from 2 to 3, one minus alpha.
    int operand = (sourceByte >> 2) & 3;
    if (forceAlpha)
        operand |= 1;
    gGL.glTexEnvi(GL_TEXTURE_ENV, alpha ? kAlphaSources[argument] : kRGBSources[argument],
                  kCombinerSources[sourceByte & 3]);
    gGL.glTexEnvi(GL_TEXTURE_ENV, alpha ? kAlphaOperands[argument] : kRGBOperands[argument], kCombinerOperands[operand]);
}

// Sends one combiner word for the colour or the alpha channel of the active unit.
void ApplyCombinerWord(std::uint32_t word, bool alpha)
{
    // The word holds, from the top byte down, scale, first source, operation and second source.
    // For example 0x02010103 has scale 2, first source 1 (texture), operation 1 (modulate) and
    // second source 3 (primary colour), so it yields texture × primary colour × 2.
    const int secondSource = word & 0xFF;
    const int operation = (word >> 8) & 0xFF;
    const int firstSource = (word >> 16) & 0xFF;
    const float scale = static_cast<float>(word >> 24);
    const GLenum combine = alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB;
    // Bit 7 of the operation separates the two-source operations of the table from the packed
    // three-operand ones. An operation below 128 but outside the table returns before the scale is
    // sent, so the unit keeps its former combiner for this channel.
    if (operation < 128)
    {
        if (!InTable(operation, kCombinerOperations))
            return;
        gGL.glTexEnvi(GL_TEXTURE_ENV, combine, kCombinerOperations[operation]);
        SetCombinerArgument(0, firstSource, alpha, alpha);
        SetCombinerArgument(1, secondSource, alpha, alpha);
    }
    else
    {
        // Bits 5 and 6 hold the mode and the low four bits the third source. Operation 0xA1 gives
        // mode 1, modulate and add, and third source 1 | 4 = 5, the texture's alpha. Bit 3 of the
        // operation would turn that into one minus alpha.
        const int mode = (operation >> 5) & 3;
        // The third argument's operand is its alpha, or one minus it.
        const int thirdSource = (operation & 0x0F) | 4;
        if ((mode == 1 || mode == 2) && !gGraphicsCaps.hasATICombine3)
        {
            // first × third + second through the four-operand combiner: the fourth
            // argument is zero taken as one minus, i.e. one.
            gGL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
            gGL.glTexEnvi(GL_TEXTURE_ENV, combine, mode == 1 ? GL_ADD : GL_ADD_SIGNED_ARB);
            // The four-operand add computes argument 0 × argument 1 + argument 2 × argument 3,
            // whereas the ATI modes compute argument 0 × argument 2 + argument 1. The second and
            // third sources therefore swap places compared with the branch below.
            SetCombinerArgument(0, firstSource, alpha, alpha);
            SetCombinerArgument(1, thirdSource, alpha, true);
            SetCombinerArgument(2, secondSource, alpha, alpha);
            gGL.glTexEnvi(GL_TEXTURE_ENV, alpha ? kAlphaSources[3] : kRGBSources[3], GL_ZERO);
            gGL.glTexEnvi(GL_TEXTURE_ENV, alpha ? kAlphaOperands[3] : kRGBOperands[3],
                          alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR);
        }
        else
        {
            // In mode 0 the third argument is the weight of the interpolation: at 1 the result is
            // the first source, at 0 the second, and at 0.25 a quarter of the first plus three
            // quarters of the second.
            gGL.glTexEnvi(GL_TEXTURE_ENV, combine, kThreeOperandModes[mode]);
            SetCombinerArgument(0, firstSource, alpha, alpha);
            SetCombinerArgument(1, secondSource, alpha, alpha);
            SetCombinerArgument(2, thirdSource, alpha, true);
        }
    }
    // The scale comes from the word's top byte as a whole number. OpenGL accepts 1, 2 and 4 here
    // and rejects other values with an error, leaving the earlier scale in force.
    gGL.glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE_ARB, scale);
}

// Keeps the caller's stage pointer and no copy of the stages. The array must outlive the handle,
// because SetTextureCombiners reads it again at each use to resolve textures and constant colours.
struct TextureCombinersGL
{
    int count;
    const TextureStage* stages;
};

} // namespace

struct TextureCombinersHandleData : TextureCombinersGL
{
};

GfxDeviceGL::GfxDeviceGL() : GfxDevice(kGfxRendererOpenGL)
{
    bottomUpWindowCoordinates = true;
    usesHalfTexelOffset = false;
    rectangleRenderTextures = true;
    // These slots hold OpenGL enums already translated from factor indices. One and zero make a
    // shader that uses both indirect factors overwrite its target, which SetBlendFunc treats as
    // blending switched off.
    m_IndirectBlend[0] = GL_ONE;
    m_IndirectBlend[1] = GL_ZERO;
    InvalidateState();
    ClearTextureUnitRecords();
    ClearLightRecords();
}

GfxDeviceGL::~GfxDeviceGL()
{
    for (TextureCombinersHandle handle : m_LiveCombiners)
        delete handle;
    // The dynamic vertex buffer is destroyed while the master context still exists, so its
    // destructor runs with OpenGL available. The entry points are forgotten last, after the steps
    // that may still call through them.
    m_DynamicVBO.reset();
    DestroyMasterGraphicsContext();
    ForgetGLExtensions();
}

// Two limits apply: kMaxSupportedTextureUnits bounds the m_State.units array and maxTexUnits is
// what the device offers. A unit must pass both before it may index the record or be named to
// OpenGL.
bool GfxDeviceGL::IsValidUnit(int unit) const
{
    return unit >= 0 && unit < kMaxSupportedTextureUnits && unit < gGraphicsCaps.maxTexUnits;
}

// As with texture units, the first limit protects the m_State.lights array and the second keeps
// GL_LIGHT0 + light within what the device has.
bool GfxDeviceGL::IsValidLight(int light) const
{
    return light >= 0 && light < kMaxSupportedVertexLights && light < gGraphicsCaps.maxLights;
}

// Changes the record alone and sends nothing, so OpenGL keeps its state until setters run.
// Front-face flags, indirect blend factors, viewport and scissor rectangle stay as they are,
// because they hold what the caller asked for and not a guess about the driver.
void GfxDeviceGL::ResetCache()
{
    DeviceState& s = m_State;
    s.depthFunc = s.depthWrite = -1;
    s.blendSrc = s.blendDst = -1;
    s.blending = -1;
    s.alphaFunc = s.alphaToMask = s.culling = s.normalization = s.scissor = s.lighting = s.separateSpecular =
        s.colorWrite = -1;
    s.alphaValue = kResetFloat;
    s.matAmbient = s.matDiffuse = s.matSpecular = s.matEmissive = s.ambient = s.blendColor = kResetColor;
    s.matShininess = kResetFloat;
    s.colorMaterial = -1;
    s.fogMode = 0;
    s.fogColor = kResetColor;
    s.fogStart = s.fogEnd = kResetFloat;
    s.fogDensity = 0.0f;
    s.offsetFactor = s.offsetUnits = kResetFloat;
    for (int stage = 0; stage < 2; ++stage)
        s.programKind[stage] = s.programID[stage] = -1;
    for (TextureUnitState& unit : s.units)
    {
        unit.textureID = unit.dimension = -1;
        unit.colorCombiner = unit.alphaCombiner = -1;
        std::fill(unit.constantColor, unit.constantColor + 4, kResetFloat);
        unit.texGen = -1;
        unit.bias = kResetFloat;
    }
    for (LightState& light : s.lights)
    {
        light.enabled = -1;
        light.quadraticAttenuation = kResetFloat;
        light.spotAngle = kResetFloat;
        light.spot = -1;
    }
    m_ActiveTextureUnit = -1;
    if (m_CacheBypassed)
    {
        // Fog's reset values say "off, density 0" because InvalidateState sends them;
        // without that, the next DisableFog and a density of 0 must reach OpenGL.
        s.fogMode = -1;
        s.fogDensity = kResetFloat;
    }
}

void GfxDeviceGL::BeginSetter()
{
    // With the cache in use this does nothing. Setters call it before their comparisons, so that
    // under bypass a repeated value counts as a change and is sent again.
    if (!m_CacheBypassed)
        return;
    // The bound programs decide what other setters do (texture generation is off under a
    // vertex program), so they are kept; everything else is sent as after a reset.
    std::int32_t kinds[2], ids[2];
    std::memcpy(kinds, m_State.programKind, sizeof(kinds));
    std::memcpy(ids, m_State.programID, sizeof(ids));
    ResetCache();
    std::memcpy(m_State.programKind, kinds, sizeof(kinds));
    std::memcpy(m_State.programID, ids, sizeof(ids));
}

void GfxDeviceGL::InvalidateState()
{
    ResetCache();
    InvalidateBufferStateGL();

    const GraphicsCaps& caps = gGraphicsCaps;
    // The program kinds are switched off just where the capability is present, since the calls and
    // enums belong to extensions a device may lack.
    if (caps.hasGLSL)
        gGL.glUseProgramObjectARB(0);
    if (caps.hasVertexPrograms)
        gGL.glDisable(GL_VERTEX_PROGRAM_ARB);
    if (caps.hasATIFragmentShader)
        gGL.glDisable(GL_TEXT_FRAGMENT_SHADER_ATI);
    if (caps.hasFragmentPrograms)
        gGL.glDisable(GL_FRAGMENT_PROGRAM_ARB);

    gGL.glHint(GL_FOG_HINT, GL_NICEST);
    gGL.glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    // Density 0 and fog off are the values ResetCache has just recorded. Keep the two in step: if
    // this sent something else, a later DisableFog would find fog mode 0 in the record and return
    // without a call.
    gGL.glFogf(GL_FOG_DENSITY, 0.0f);
    gGL.glDisable(GL_FOG);
    // Colour material is switched off like fog: OpenGL ignores material calls for the
    // colour it drives, so while an unknown mode could be on (left by another context or
    // before the reset), a sent material colour might not be the one in effect.
    gGL.glDisable(GL_COLOR_MATERIAL);
    m_State.colorMaterial = kColorMatDisabled;

    // OpenGL's default plane for R is all zeros, which would generate a constant 0. With this
    // plane, eye-space texture generation takes r from z, as the default S and T planes take x and
    // y. It is set per unit because the planes are texture unit state.
    const float rPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int unit = 0; unit < caps.maxTexUnits; ++unit)
    {
        SelectTextureUnit(unit);
        gGL.glTexGenfv(GL_R, GL_EYE_PLANE, rPlane);
    }

    // The winding has no entry in m_State. It is computed from three flags that outlive the reset,
    // so it is sent here at once and the setters may go on comparing against those flags.
    ApplyFrontFace();
    UnbindVertexBuffersGL();
    ForgetBufferBindingsGL();
    ClearTextureUnitRecords();
    ClearLightRecords();
}

// One winding results from three independent flags, so a setter that changes one of them has to
// recompute it from all three and cannot simply toggle it.
void GfxDeviceGL::ApplyFrontFace()
{
    gGL.glFrontFace(IsFrontFaceClockwise(m_RevertBackfacing, m_OddNegativeScale, m_InvertProjection) ? GL_CW
                                                                                                    : GL_CCW);
}

void GfxDeviceGL::Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue)
{
    GLbitfield buffers = 0;
    // glClear obeys the colour and depth write masks, so the masks are opened first; with alpha
    // writes masked off, for instance, the old alpha would survive. Going through the setters
    // keeps the record right, and the next material's mask is then seen as a change.
    if (color)
    {
        SetColorMask(kColorWriteAll);
        gGL.glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        buffers |= GL_COLOR_BUFFER_BIT;
    }
    if (depth)
    {
        // This leaves depth writes on and the less-or-equal test active after the clear. Code that
        // wants another depth state has to set it again before drawing.
        SetDepthState(kDepthWriteOn, kFuncLEqual);
        gGL.glClearDepth(depthValue);
        buffers |= GL_DEPTH_BUFFER_BIT;
    }
    if (buffers != 0)
        gGL.glClear(buffers);
}

void GfxDeviceGL::SetCullMode(int cullMode)
{
    BeginSetter();
    if (cullMode == m_State.culling)
        return;
    if (cullMode == kCullOff)
        gGL.glDisable(GL_CULL_FACE);
    else if (cullMode == kCullFront || cullMode == kCullBack)
    {
        gGL.glCullFace(cullMode == kCullFront ? GL_FRONT : GL_BACK);
        gGL.glEnable(GL_CULL_FACE);
    }
    m_State.culling = cullMode;
}

void GfxDeviceGL::SetRevertBackfacing(bool revert)
{
    // The flag itself is the value compared, since it records the request and is never reset.
    // Under bypass the winding is sent even when the flag has not changed. The two setters below
    // follow the same pattern.
    if (revert == m_RevertBackfacing && !m_CacheBypassed)
        return;
    m_RevertBackfacing = revert;
    ApplyFrontFace();
}

void GfxDeviceGL::SetOddNegativeScale(bool odd)
{
    if (odd == m_OddNegativeScale && !m_CacheBypassed)
        return;
    m_OddNegativeScale = odd;
    ApplyFrontFace();
}

// Changes the winding at once but leaves the loaded projection alone; the flip reaches the matrix
// in the next SetProjectionMatrix. Call this first and then set the projection, or geometry is
// drawn with the new winding under the old orientation.
void GfxDeviceGL::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjection && !m_CacheBypassed)
        return;
    m_InvertProjection = invert;
    ApplyFrontFace();
}

bool GfxDeviceGL::GetInvertProjectionMatrix() const
{
    return m_InvertProjection;
}

void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    gGL.glMatrixMode(GL_PROJECTION);
    // Matrices are stored by columns, so elements 5 and 13 are the y scale and the y translation
    // of the second row. With 2 and 0.5 there, y = 1 maps to 2.5 before the flip and to -2.5 after
    // it. Elements 1 and 9 are not negated, so the flip is a full mirror when they are zero. The
    // caller's matrix stays untouched.
    if (m_InvertProjection)
    {
        Matrix4x4f flipped = matrix;
        flipped[5] = -flipped[5];
        flipped[13] = -flipped[13];
        gGL.glLoadMatrixf(flipped.m_Data);
    }
    else
        gGL.glLoadMatrixf(matrix.m_Data);
    // Modelview is the resting matrix mode. The modelview methods below load, multiply, push and
    // pop without selecting a mode, so a method that switches modes must switch back before it
    // returns.
    gGL.glMatrixMode(GL_MODELVIEW);
}

void GfxDeviceGL::SetModelviewMatrix(const Matrix4x4f& matrix)
{
    gGL.glLoadMatrixf(matrix.m_Data);
}

void GfxDeviceGL::GetModelviewMatrix(Matrix4x4f& matrix) const
{
    // Asks OpenGL because no copy of the modelview matrix is kept here; the stack operations and
    // multiplications happen entirely on its side.
    gGL.glGetFloatv(GL_MODELVIEW_MATRIX, matrix.m_Data);
}

void GfxDeviceGL::MultModelviewMatrix(const Matrix4x4f& matrix)
{
    gGL.glMultMatrixf(matrix.m_Data);
}

void GfxDeviceGL::PushModelviewMatrix()
{
    gGL.glPushMatrix();
}

void GfxDeviceGL::PopModelviewMatrix()
{
    gGL.glPopMatrix();
}

void GfxDeviceGL::PushMatrices()
{
    gGL.glMatrixMode(GL_PROJECTION);
    gGL.glPushMatrix();
    gGL.glMatrixMode(GL_MODELVIEW);
    gGL.glPushMatrix();
}

void GfxDeviceGL::PopMatrices()
{
    // Relies on the resting modelview mode for the first pop, undoing PushMatrices in reverse
    // order. Calls must be paired, since popping the last matrix of a stack is an OpenGL error.
    gGL.glPopMatrix();
    gGL.glMatrixMode(GL_PROJECTION);
    gGL.glPopMatrix();
    gGL.glMatrixMode(GL_MODELVIEW);
}

void GfxDeviceGL::LoadIdentityModelview()
{
    gGL.glLoadIdentity();
}

void GfxDeviceGL::SetNormalizationMode(int mode)
{
    BeginSetter();
    if (mode == m_State.normalization || mode < kNormalizationDisabled || mode > kNormalizationFull)
        return;
    const bool rescale = gGraphicsCaps.hasRescaleNormal;
    switch (mode)
    {
    case kNormalizationDisabled:
        gGL.glDisable(GL_NORMALIZE);
        if (rescale)
            gGL.glDisable(GL_RESCALE_NORMAL);
        break;
    // GL_RESCALE_NORMAL multiplies normals by one factor taken from the modelview matrix, which
    // restores unit length under uniform scale for less work than normalizing. Devices without it
    // fall back to full normalization, which gives unit length too.
    case kNormalizationScale:
        if (rescale)
        {
            gGL.glEnable(GL_RESCALE_NORMAL);
            gGL.glDisable(GL_NORMALIZE);
        }
        else
            gGL.glEnable(GL_NORMALIZE);
        break;
    default:
        gGL.glEnable(GL_NORMALIZE);
        if (rescale)
            gGL.glDisable(GL_RESCALE_NORMAL);
        break;
    }
    m_State.normalization = mode;
}

void GfxDeviceGL::SetDepthState(int depthWriteIndex, int compareFunction)
{
    BeginSetter();
    if (compareFunction != m_State.depthFunc && InTable(compareFunction, kCompareFunctions))
    {
        if (compareFunction == kFuncDisabled)
            gGL.glDisable(GL_DEPTH_TEST);
        else
        {
            gGL.glDepthFunc(kCompareFunctions[compareFunction]);
            // Covers both the disabled function and the unknown value -1, the two cases in which
            // the test may be off. When moving between two real functions the test is already on
            // and glEnable is saved.
            if (m_State.depthFunc <= kFuncDisabled)
                gGL.glEnable(GL_DEPTH_TEST);
        }
        m_State.depthFunc = compareFunction;
    }
    if (depthWriteIndex < kDepthWriteOff || depthWriteIndex >= kDepthWriteCount)
        return;
    // The resolved result is recorded and not the index. A change through SetIndirectDepthWrite
    // therefore sends nothing itself, but is noticed the next time a state with the indirect index
    // is applied.
    const int write = ResolveDepthWrite(depthWriteIndex, m_IndirectDepthWrite) ? 1 : 0;
    if (write != m_State.depthWrite)
    {
        gGL.glDepthMask(write != 0 ? GL_TRUE : GL_FALSE);
        m_State.depthWrite = write;
    }
}

void GfxDeviceGL::SetAlphaTest(int compareFunction, float reference, bool alphaToMask)
{
    BeginSetter();
    // Function and reference are compared as a pair because glAlphaFunc sets both. After a reset
    // the recorded reference is NaN, so the comparison fails and the pair is sent whatever the
    // function is.
    if ((compareFunction != m_State.alphaFunc || reference != m_State.alphaValue) &&
        InTable(compareFunction, kCompareFunctions))
    {
        if (compareFunction == kFuncDisabled)
            gGL.glDisable(GL_ALPHA_TEST);
        else
        {
            gGL.glAlphaFunc(kCompareFunctions[compareFunction], reference);
            gGL.glEnable(GL_ALPHA_TEST);
        }
        m_State.alphaFunc = compareFunction;
        m_State.alphaValue = reference;
    }
    if (gGraphicsCaps.hasMultisample && static_cast<int>(alphaToMask) != m_State.alphaToMask)
    {
        SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE_ARB, alphaToMask);
        m_State.alphaToMask = alphaToMask;
    }
}

void GfxDeviceGL::SetBlendFunc(int srcFactor, int dstFactor)
{
    BeginSetter();
    if (srcFactor < 0 || srcFactor >= kBlendFactorCount || dstFactor < 0 || dstFactor >= kBlendFactorCount)
        return;
    // Direct factors are translated through the table, while indirect ones are already OpenGL
    // enums in m_IndirectBlend. Comparing the translated values below means that a changed
    // indirect factor is noticed even though the shader passes the same index again.
    auto translate = [this](int factor) -> int {
        if (factor >= kBlendIndirectA)
            return m_IndirectBlend[factor - kBlendIndirectA];
        return static_cast<int>(kBlendFactors[factor]);
    };
    const int src = translate(srcFactor);
    const int dst = translate(dstFactor);
    // Source × 1 + destination × 0 is a plain overwrite, so blending is switched off instead.
    // blendSrc and blendDst keep the last function sent, which OpenGL still holds; going from
    // alpha blending to opaque and back costs one disable and one enable, without a new
    // glBlendFunc.
    if (src == GL_ONE && dst == GL_ZERO)
    {
        if (m_State.blending != 0)
        {
            gGL.glDisable(GL_BLEND);
            m_State.blending = 0;
        }
        return;
    }
    if (src != m_State.blendSrc || dst != m_State.blendDst)
    {
        gGL.glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
        m_State.blendSrc = src;
        m_State.blendDst = dst;
    }
    if (m_State.blending != 1)
    {
        gGL.glEnable(GL_BLEND);
        m_State.blending = 1;
    }
}

void GfxDeviceGL::SetIndirectBlendFactors(int factorA, int factorB)
{
    if (factorA < 0 || factorA >= kBlendFactorCount || factorB < 0 || factorB >= kBlendFactorCount)
        return;
    // Both factors are resolved before either slot is written, because an argument may itself name
    // an indirect slot. Passing kBlendIndirectA + 1 and kBlendIndirectA swaps the two; writing the
    // first slot early would copy one value into both. The new factors take effect with the next
    // SetBlendFunc.
    const int a = factorA >= kBlendIndirectA ? m_IndirectBlend[factorA - kBlendIndirectA]
                                             : static_cast<int>(kBlendFactors[factorA]);
    const int b = factorB >= kBlendIndirectA ? m_IndirectBlend[factorB - kBlendIndirectA]
                                             : static_cast<int>(kBlendFactors[factorB]);
    m_IndirectBlend[0] = a;
    m_IndirectBlend[1] = b;
}

void GfxDeviceGL::SetIndirectDepthWrite(bool on)
{
    m_IndirectDepthWrite = on;
}

void GfxDeviceGL::SetColorMask(int mask)
{
    BeginSetter();
    // Only the four channel bits count, so no mask equals the reset value.
    mask &= kColorWriteAll;
    if (mask == m_State.colorWrite)
        return;
    gGL.glColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0,
                    (mask & kColorWriteA) != 0);
    m_State.colorWrite = mask;
}

void GfxDeviceGL::SetDepthOffset(float factor, float units)
{
    BeginSetter();
    // The device-wide extras are added before the comparison, so changing them is picked up by the
    // next call even when the caller repeats its own values. A sum of 0 and 0 switches the offset
    // off; a factor of 1 with an extra of -1 counts as 0.
    factor += extraDepthOffsetFactor;
    units += extraDepthOffsetUnits;
    if (factor == m_State.offsetFactor && units == m_State.offsetUnits)
        return;
    gGL.glPolygonOffset(factor, units);
    SetEnabled(GL_POLYGON_OFFSET_FILL, factor != 0.0f || units != 0.0f);
    m_State.offsetFactor = factor;
    m_State.offsetUnits = units;
}

void GfxDeviceGL::SetColorMaterial(int mode)
{
    BeginSetter();
    if (mode == m_State.colorMaterial || !InTable(mode, kColorMaterialModes))
        return;
    if (mode == kColorMatDisabled)
        gGL.glDisable(GL_COLOR_MATERIAL);
    else
    {
        // Driving a colour copies the current colour into it, but Mesa applies material
        // colours sent before only after that copy, so a colour just sent would win.
        // Reading the current colour makes Mesa apply them first.
        GLfloat current[4];
        gGL.glGetFloatv(GL_CURRENT_COLOR, current);
        gGL.glColorMaterial(GL_FRONT_AND_BACK, kColorMaterialModes[mode]);
        gGL.glEnable(GL_COLOR_MATERIAL);
    }
    m_State.colorMaterial = mode;
    // Switching colour material on copies the current colour into the colour it drives.
    ForgetColorMaterialDrivenColor();
}

void GfxDeviceGL::SetLighting(bool on, bool separateSpecular)
{
    BeginSetter();
    if (static_cast<int>(on) != m_State.lighting)
    {
        SetEnabled(GL_LIGHTING, on);
        m_State.lighting = on;
    }
    // The separate mode adds the specular part after texturing, so that textures do not darken
    // highlights. GL_COLOR_SUM_EXT is switched along with it because the colour control belongs to
    // OpenGL's own lighting, and a vertex program's secondary colour depends on the enable.
    if (gGraphicsCaps.hasSeparateSpecular && static_cast<int>(separateSpecular) != m_State.separateSpecular)
    {
        gGL.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, separateSpecular ? GL_SEPARATE_SPECULAR_COLOR
                                                                         : GL_SINGLE_COLOR);
        SetEnabled(GL_COLOR_SUM_EXT, separateSpecular);
        m_State.separateSpecular = separateSpecular;
    }
}

void GfxDeviceGL::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                              const ColorRGBAf& emissive, float shininess)
{
    BeginSetter();
    // The entries hold references, so the loop below compares with and writes straight into
    // m_State without a copy back.
    struct Entry
    {
        const ColorRGBAf& value;
        ColorRGBAf& cached;
        GLenum name;
    };
    const Entry entries[] = {{ambient, m_State.matAmbient, GL_AMBIENT},
                             {diffuse, m_State.matDiffuse, GL_DIFFUSE},
                             {specular, m_State.matSpecular, GL_SPECULAR},
                             {emissive, m_State.matEmissive, GL_EMISSION}};
    for (const Entry& entry : entries)
        if (!SameColor(entry.value, entry.cached))
        {
            // Passes the address of r as an array of four floats, which depends on ColorRGBAf
            // keeping r, g, b and a next to each other in that order.
            gGL.glMaterialfv(GL_FRONT, entry.name, &entry.value.r);
            entry.cached = entry.value;
        }
    // The range 0 to 1 maps to OpenGL's exponent range 0 to 128, so 0.5 becomes 64. Clamping comes
    // before the comparison, so that 1.5 following 1 is not sent again, and OpenGL never gets an
    // exponent above its limit.
    const float clamped = std::clamp(shininess, 0.0f, 1.0f);
    if (clamped != m_State.matShininess)
    {
        gGL.glMaterialf(GL_FRONT, GL_SHININESS, clamped * 128.0f);
        m_State.matShininess = clamped;
    }
    // While colour material is on, OpenGL ignores glMaterialfv for the colour it drives. The loop
    // above has just recorded that colour as sent, so the entry must be forgotten again.
    ForgetColorMaterialDrivenColor();
}

// A driven colour follows the current vertex colour, which SetColor and the immediate calls change
// without touching the record. Forgetting it makes the next SetMaterial send it, so that the value
// is restored once colour material is switched off.
void GfxDeviceGL::ForgetColorMaterialDrivenColor()
{
    switch (m_State.colorMaterial)
    {
    case kColorMatAmbient: m_State.matAmbient = kResetColor; break;
    case kColorMatDiffuse: m_State.matDiffuse = kResetColor; break;
    case kColorMatSpecular: m_State.matSpecular = kResetColor; break;
    case kColorMatEmission: m_State.matEmissive = kResetColor; break;
    case kColorMatAmbientAndDiffuse: m_State.matAmbient = m_State.matDiffuse = kResetColor; break;
    default: break;
    }
}

void GfxDeviceGL::SetColor(const float color[4])
{
    gGL.glColor4fv(color);
}

void GfxDeviceGL::SetColorBytes(const std::uint8_t color[4])
{
    gGL.glColor4ubv(color);
}

void GfxDeviceGL::SetBlendColor(const ColorRGBAf& color)
{
    BeginSetter();
    if (!gGraphicsCaps.hasBlendColor || SameColor(color, m_State.blendColor))
        return;
    gGL.glBlendColor(color.r, color.g, color.b, color.a);
    m_State.blendColor = color;
}

void GfxDeviceGL::SetViewport(int x, int y, int width, int height)
{
    // The rectangle is kept so that GetViewport needs no query to the driver, and it is sent
    // without comparison. The scissor rectangle below is handled in the same way.
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    gGL.glViewport(x, y, width, height);
}

void GfxDeviceGL::GetViewport(int viewport[4]) const
{
    std::memcpy(viewport, m_Viewport, sizeof(m_Viewport));
}

void GfxDeviceGL::SetScissorEnabled(bool enabled)
{
    BeginSetter();
    if (static_cast<int>(enabled) == m_State.scissor)
        return;
    SetEnabled(GL_SCISSOR_TEST, enabled);
    m_State.scissor = enabled;
}

bool GfxDeviceGL::IsScissorEnabled() const
{
    // After a reset the entry is -1, and this reports false although OpenGL's scissor test has not
    // been queried.
    return m_State.scissor == 1;
}

void GfxDeviceGL::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    gGL.glScissor(x, y, width, height);
}

void GfxDeviceGL::GetScissorRect(int rect[4]) const
{
    std::memcpy(rect, m_Scissor, sizeof(m_Scissor));
}

TextureCombinersHandle GfxDeviceGL::CreateTextureCombiners(int count, const TextureStage* stages, bool, bool)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    // A null array is accepted for a count of 0, which makes a handle that uses no stages. The
    // checks happen here, once, so that a null result tells the caller that this device cannot run
    // the setup and SetTextureCombiners can send the words without testing them.
    if (count < 0 || count > caps.maxTexUnits || (count > 0 && stages == nullptr))
        return nullptr;
    ShaderStateInterface* shaderState = GetShaderStateInterface();
    for (int i = 0; i < count; ++i)
    {
        const int operation = (stages[i].colorCombiner >> 8) & 0xFF;
        if (operation >= 128)
        {
            // Modes 1 and 2 run through either vendor's extension, as ApplyCombinerWord has a path
            // for both. Mode 3 has the ATI path alone. Operation 0xE0 gives mode (224 >> 5) & 3 =
            // 3 and so needs hasATICombine3.
            const int mode = (operation >> 5) & 3;
            if ((mode == 1 || mode == 2) && !caps.hasATICombine3 && !caps.hasNVCombine4)
                return nullptr;
            if (mode == 3 && !caps.hasATICombine3)
                return nullptr;
        }
        else if ((operation == 6 || operation == 7) && !caps.hasDot3)
            return nullptr;
        if (shaderState != nullptr && !shaderState->CheckTexEnvLightTexture(stages[i]))
            return nullptr;
    }
    TextureCombinersHandleData* handle = new TextureCombinersHandleData;
    handle->count = count;
    handle->stages = stages;
    // Registers the handle so that the destructor can free those the callers never deleted.
    // DeleteTextureCombiners takes it out again, which prevents a second delete.
    m_LiveCombiners.insert(handle);
    return handle;
}

// Clears the caller's variable through the reference. A null handle passes harmlessly, as nothing
// is erased and deleting null does nothing; other copies of a deleted handle are left dangling.
void GfxDeviceGL::DeleteTextureCombiners(TextureCombinersHandle& handle)
{
    m_LiveCombiners.erase(handle);
    delete handle;
    handle = nullptr;
}

void GfxDeviceGL::SetTextureCombiners(TextureCombinersHandle handle, int firstUnit)
{
    if (handle == nullptr)
        return;
    const bool fragmentProgramBound = m_State.programKind[1] != kGpuProgramNone;
    ShaderStateInterface* shaderState = GetShaderStateInterface();
    const int unitCount = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnits);
    // The unit number is also the stage index, so firstUnit skips stages and does not shift them.
    // With firstUnit 1, three stages and four units, unit 3 is disabled and units 1 and 2 take
    // stages 1 and 2, while unit 0 and its texture stay as they were.
    const int first = std::max(firstUnit, 0);
    const int usedEnd = std::min(handle->count, unitCount);
    // Units past the stages go off first, so that the active unit ends on a used stage,
    // where the next draw's per-draw texture state (a light's transform) is sent.
    for (int unit = std::max(first, usedEnd); unit < unitCount; ++unit)
        DisableTextureUnit(unit);
    for (int unit = first; unit < usedEnd; ++unit)
    {
        const TextureStage& stage = handle->stages[unit];
        TexEnv* environment = shaderState != nullptr ? shaderState->ResolveTexEnv(stage) : nullptr;
        if (environment != nullptr)
            shaderState->ApplyTexture(*environment, unit, -1);
        // A fragment program replaces the fixed combiners but still samples the textures, so just
        // the texture is applied. The record keeps the combiners last sent, and the skipped ones
        // go out when the same stages are set without a program.
        if (fragmentProgramBound)
            continue;
        const Vector4f color = stage.constantColor.Resolve();
        const float constant[4] = {color.x, color.y, color.z, color.w};
        float* cachedConstant = m_State.units[unit].constantColor;
        // This method does not run BeginSetter, so the bypass is tested here directly. After a
        // reset the cached values are NaN, std::equal fails, and the colour is sent.
        if (m_CacheBypassed || !std::equal(constant, constant + 4, cachedConstant))
        {
            SelectTextureUnit(unit);
            gGL.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
            std::copy(constant, constant + 4, cachedConstant);
        }
        ApplyCombiners(unit, stage.colorCombiner, stage.alphaCombiner);
    }
    // The last unit set up stays active: every texture-unit setter selects its own unit,
    // and switching the active unit makes some drivers (llvmpipe) rebuild fragment state.
}

void GfxDeviceGL::ApplyCombiners(int unit, std::uint32_t colorWord, std::uint32_t alphaWord)
{
    TextureUnitState& cache = m_State.units[unit];
    if (m_CacheBypassed)
        cache.colorCombiner = cache.alphaCombiner = -1;
    if (colorWord != cache.colorCombiner)
    {
        SelectTextureUnit(unit);
        // The environment mode is set along with the colour word, and the alpha word relies on it.
        // That is why colour goes first and why a change of alpha alone needs no mode call.
        gGL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
        ApplyCombinerWord(colorWord, false);
        cache.colorCombiner = colorWord;
    }
    const int operation = (colorWord >> 8) & 0xFF;
    if (operation == 6 || operation == 7)
    {
        // A dot3 colour result covers alpha too, so the alpha word is not sent; OpenGL
        // keeps whatever alpha combiner it had, which the cache no longer knows.
        cache.alphaCombiner = -1;
        return;
    }
    if (alphaWord != cache.alphaCombiner)
    {
        SelectTextureUnit(unit);
        ApplyCombinerWord(alphaWord, true);
        cache.alphaCombiner = alphaWord;
    }
}

void GfxDeviceGL::SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord)
{
    if (!IsValidUnit(unit) || dimension < kTexDim1D || dimension > kTexDimRect)
        return;
    BeginSetter();
    SelectTextureUnit(unit);
    // Binding normally drops the unit's record. RestoreUnitZeroSampling passes true because it
    // puts back the texture the unit had before, for which the record still holds.
    if (!keepUnitRecord)
        ClearTextureUnitRecord(unit);
    TextureUnitState& cache = m_State.units[unit];
    const GLenum target = kTextureTargets[dimension];
    // Fixed-function sampling uses one target per unit by a fixed precedence, cube before 2D for
    // example, so a target left enabled could win over the new one. From an unknown state the
    // others are all disabled; from a known one, at most the single old target is.
    if (cache.dimension == -1)
    {
        DisableAllTextureTargetsBut(dimension);
        gGL.glEnable(target);
    }
    else if (cache.dimension == kTexDimNone)
        gGL.glEnable(target);
    else if (cache.dimension != dimension)
    {
        gGL.glDisable(kTextureTargets[cache.dimension]);
        gGL.glEnable(target);
    }
    cache.dimension = dimension;
    if (textureID != cache.textureID)
    {
        gGL.glBindTexture(target, TextureName(textureID));
        cache.textureID = textureID;
    }
}

// Leaves textureID in the record, since disabling a target does not unbind its texture. Setting
// the same texture again then costs a glEnable and no bind. A unit already known to be off returns
// before its record is cleared.
void GfxDeviceGL::DisableTextureUnit(int unit)
{
    if (!IsValidUnit(unit))
        return;
    BeginSetter();
    TextureUnitState& cache = m_State.units[unit];
    if (cache.dimension == kTexDimNone)
        return;
    SelectTextureUnit(unit);
    if (cache.dimension == -1)
        DisableAllTextureTargetsBut(kTexDimNone);
    else
        gGL.glDisable(kTextureTargets[cache.dimension]);
    cache.dimension = kTexDimNone;
    ClearTextureUnitRecord(unit);
}

void GfxDeviceGL::RestoreUnitZeroSampling(const TextureUnitState& before)
{
    const TextureUnitState& now = m_State.units[0];
    if (now.dimension == before.dimension && now.textureID == before.textureID)
        return;
    // The comparison excludes both kTexDimNone and the unknown -1, so a unit whose earlier state
    // was unknown ends up switched off. If nothing changed since the copy was taken, the return
    // above avoids any OpenGL call.
    if (before.dimension > kTexDimNone)
        SetTexture(0, before.textureID, before.dimension, true);
    else
        DisableTextureUnit(0);
}

void GfxDeviceGL::SelectTextureUnit(int unit)
{
    // A device with a single unit has nothing to switch and may lack glActiveTextureARB. An
    // invalid unit leaves the active one in place, so callers check the unit before sending state
    // that belongs to it.
    if (gGraphicsCaps.maxTexUnits <= 1 || !IsValidUnit(unit))
        return;
    if (unit == m_ActiveTextureUnit && !m_CacheBypassed)
        return;
    gGL.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    m_ActiveTextureUnit = unit;
}

void GfxDeviceGL::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                   bool hasMipMaps)
{
    // Texture parameters act on the bound texture, so unit 0 is borrowed for the bind below.
    // Declaring the keeper first makes its scope span the early return as well as the normal end.
    UnitZeroSamplingKeeper keeper(*this);
    if (dimension < kTexDim1D || dimension > kTexDimRect)
        return;
    SetTexture(0, textureID, dimension, false);
    const GraphicsCaps& caps = gGraphicsCaps;
    const GLenum target = kTextureTargets[dimension];
    // Rectangle textures (addressed in texels, without mip levels) keep anisotropy 1: Mesa's
    // software rasterizer takes seconds a frame to sample a camera-sized anisotropic
    // rectangle, such as the screen shadow texture once a quality level forces anisotropy.
    if (caps.hasAnisoFilter && dimension != kTexDim3D && dimension != kTexDimRect)
        gGL.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            static_cast<float>(std::min(caps.maxAnisoLevel, anisoLevel)));
    if (wrap == kTexWrapRepeat || wrap == kTexWrapClamp)
    {
        // GL_CLAMP lets linear filtering mix the border colour in at the edges, so it serves just
        // as the fallback where edge clamping is missing. A wrap value other than repeat or clamp
        // skips this block and keeps the texture's current mode.
        const GLint mode = wrap == kTexWrapRepeat ? GL_REPEAT : caps.hasEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
        gGL.glTexParameteri(target, GL_TEXTURE_WRAP_S, mode);
        gGL.glTexParameteri(target, GL_TEXTURE_WRAP_T, mode);
        if (dimension == kTexDim3D || dimension == kTexDimCube)
            gGL.glTexParameteri(target, GL_TEXTURE_WRAP_R, mode);
    }
    if (InTable(filter, kMipMapFilters))
    {
        if (filter == kTexFilterTrilinear && !hasMipMaps)
            filter = kTexFilterBilinear;
        const GLint magnification = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
        gGL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
        // Bilinear with mip levels gives GL_LINEAR_MIPMAP_NEAREST, without them GL_LINEAR. A
        // mipmap filter on a texture without levels would make it incomplete, and OpenGL then
        // samples it as if texturing were off.
        gGL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                            hasMipMaps ? static_cast<GLint>(kMipMapFilters[filter]) : magnification);
    }
}

void GfxDeviceGL::SetTextureBias(int unit, float bias)
{
    if (!IsValidUnit(unit) || !gGraphicsCaps.hasMipLevelBias)
        return;
    // The bias is state of the texture unit and not of the texture, so it is recorded per unit and
    // survives a change of texture. Bypass is tested here because this setter does not call
    // BeginSetter.
    if (bias == m_State.units[unit].bias && !m_CacheBypassed)
        return;
    SelectTextureUnit(unit);
    gGL.glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    m_State.units[unit].bias = bias;
}

void GfxDeviceGL::SetTextureBorderColor(int textureID, int dimension, const float color[4])
{
    UnitZeroSamplingKeeper keeper(*this);
    if (!gGraphicsCaps.hasBorderColor || dimension < kTexDim1D || dimension > kTexDimRect)
        return;
    SetTexture(0, textureID, dimension, false);
    const GLenum target = kTextureTargets[dimension];
    gGL.glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, color);
    // Border clamping replaces the wrap mode stored with the texture. A later SetTextureParams
    // with repeat or clamp overwrites it, so the border colour has to be set after the ordinary
    // parameters.
    gGL.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER_ARB);
    gGL.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER_ARB);
}

void GfxDeviceGL::SetTextureTransform(int unit, int, int texGen, bool, const Matrix4x4f& textureMatrix, int key,
                                      const float scaleOffset[4])
{
    // The scale and offset serve a bound program through its built-in parameter, and the matrix
    // below serves the fixed pipeline; both are supplied so that either kind of shader finds its
    // transform.
    SetBuiltinVectorParam(key, scaleOffset);
    SelectTextureUnit(unit);
    gGL.glMatrixMode(GL_TEXTURE);
    gGL.glLoadMatrixf(textureMatrix.m_Data);
    gGL.glMatrixMode(GL_MODELVIEW);
    if (!IsValidUnit(unit) || !InTable(texGen, kTexGenModes))
        return;
    // A vertex program writes its own texture coordinates, so generation is recorded as off while
    // one is bound. HasTexGen and ImmediateTexCoordAll then see the effective mode and not the one
    // requested.
    if (m_State.programKind[0] != kGpuProgramNone)
        texGen = kTexGenDisabled;
    TextureUnitState& cache = m_State.units[unit];
    if (texGen == cache.texGen && !m_CacheBypassed)
        return;
    if (texGen == kTexGenDisabled)
    {
        gGL.glDisable(GL_TEXTURE_GEN_S);
        gGL.glDisable(GL_TEXTURE_GEN_T);
        gGL.glDisable(GL_TEXTURE_GEN_R);
    }
    else
    {
        const GLint mode = static_cast<GLint>(kTexGenModes[texGen]);
        gGL.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        gGL.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        gGL.glEnable(GL_TEXTURE_GEN_S);
        gGL.glEnable(GL_TEXTURE_GEN_T);
        // Sphere mapping produces just s and t, and OpenGL rejects that mode for R. The R
        // generator must go off here, or it would keep running with the mode of an earlier setup.
        if (texGen == kTexGenSphereMap)
            gGL.glDisable(GL_TEXTURE_GEN_R);
        else
        {
            if (texGen == kTexGenObject)
            {
                // The default object plane for R is all zeros, so this one makes r equal the
                // object-space z. The matching eye-space plane is set for the units in
                // InvalidateState.
                const float rPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
                gGL.glTexGenfv(GL_R, GL_OBJECT_PLANE, rPlane);
            }
            gGL.glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
            gGL.glEnable(GL_TEXTURE_GEN_R);
        }
    }
    cache.texGen = texGen;
}

bool GfxDeviceGL::HasTexGen(int unit) const
{
    // Reports false for a unit whose mode is unknown (-1) as well as for one with generation off.
    // The array bound is checked because the caller's unit indexes the record directly.
    return unit >= 0 && unit < kMaxSupportedTextureUnits && m_State.units[unit].texGen > 0;
}

void GfxDeviceGL::SwitchOffProgramKind(int kind)
{
    // One GLSL program object covers both stages, so binding 0 ends it for vertices and fragments
    // together. SetGpuPrograms has to release the vertex stage's claim first when the fragment
    // stage goes on using GLSL.
    if (kind == kGpuProgramGLSL)
        gGL.glUseProgramObjectARB(0);
    else if (ProgramTarget(kind) != 0)
        gGL.glDisable(ProgramTarget(kind));
}

void GfxDeviceGL::BindProgramStage(int stageIndex, int kind, int id)
{
    std::int32_t& cachedKind = m_State.programKind[stageIndex];
    std::int32_t& cachedID = m_State.programID[stageIndex];
    const GraphicsCaps& caps = gGraphicsCaps;
    const bool vertexStage = stageIndex == 0;
    if (kind == kGpuProgramNone)
    {
        // No program with ID 0 means the stage is known to be off. No program with another ID
        // means its state is unknown, and the block below then disables what the device could have
        // enabled.
        if (cachedKind == kGpuProgramNone && cachedID == 0)
            return;
        if (cachedKind == kGpuProgramNone)
        {
            // The binding is unknown: switch off everything the stage may have on.
            if (vertexStage && caps.hasVertexPrograms)
                gGL.glDisable(GL_VERTEX_PROGRAM_ARB);
            if (!vertexStage && caps.hasATIFragmentShader)
                gGL.glDisable(GL_TEXT_FRAGMENT_SHADER_ATI);
            if (!vertexStage && caps.hasFragmentPrograms)
                gGL.glDisable(GL_FRAGMENT_PROGRAM_ARB);
            if (caps.hasGLSL)
                gGL.glUseProgramObjectARB(0);
        }
        else
            SwitchOffProgramKind(cachedKind);
        cachedKind = kGpuProgramNone;
        cachedID = 0;
        // SetTextureTransform chooses texture generation by whether a vertex program is bound.
        // When the vertex stage changes kind, the units' records no longer describe what should be
        // sent, so they are dropped.
        if (vertexStage)
            ClearTextureUnitRecords();
        return;
    }
    if (kind == cachedKind)
    {
        if (id == cachedID)
            return;
        // The kind is the same, so its target is already enabled and the old program needs no
        // switching off; rebinding is enough. Texture unit records stay valid for the same reason.
        if (kind == kGpuProgramGLSL)
            gGL.glUseProgramObjectARB(static_cast<GLhandleARB>(id));
        else
            gGL.glBindProgramARB(ProgramTarget(kind), static_cast<GLuint>(id));
        cachedID = id;
        return;
    }
    // The old kind must go off before the new one comes on. A GLSL program in use takes precedence
    // over assembly programs, so an ARB program enabled beside it would have no effect.
    if (cachedKind != kGpuProgramNone)
        SwitchOffProgramKind(cachedKind);
    if (kind == kGpuProgramGLSL)
        gGL.glUseProgramObjectARB(static_cast<GLhandleARB>(id));
    else
    {
        gGL.glEnable(ProgramTarget(kind));
        gGL.glBindProgramARB(ProgramTarget(kind), static_cast<GLuint>(id));
    }
    cachedKind = kind;
    cachedID = id;
    if (vertexStage)
        ClearTextureUnitRecords();
}

void GfxDeviceGL::SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram)
{
    BeginSetter();
    // Fragment kinds in the vertex stage and the reverse bind to the wrong target.
    const bool vertexValid = IsGLProgramKind(vertexKind) && vertexKind != kGpuProgramFragmentATI &&
                             vertexKind != kGpuProgramFragmentARB;
    const bool fragmentValid = IsGLProgramKind(fragmentKind) && fragmentKind != kGpuProgramVertexARB;
    if (vertexValid)
    {
        // Without this, going from GLSL in both stages to GLSL for fragments alone would make
        // BindProgramStage unbind program 0's predecessor through the vertex stage. With an
        // unchanged ID the fragment stage would then find its record matching, skip the bind, and
        // leave no program in use.
        if (vertexKind != kGpuProgramGLSL && fragmentKind == kGpuProgramGLSL &&
            m_State.programKind[0] == kGpuProgramGLSL)
        {
            // The fragment stage now owns the GLSL binding.
            m_State.programKind[0] = kGpuProgramNone;
            m_State.programID[0] = 0;
        }
        BindProgramStage(0, vertexKind, vertexProgram);
    }
    if (fragmentValid)
    {
        if (vertexKind == kGpuProgramGLSL && fragmentKind == kGpuProgramGLSL)
        {
            // One program object serves both stages; the vertex stage bound it.
            m_State.programKind[1] = kGpuProgramGLSL;
            m_State.programID[1] = fragmentProgram;
        }
        else
            BindProgramStage(1, fragmentKind, fragmentProgram);
    }
    // The collected parameters name slots of the previous programs, so the list starts empty.
    // Built-in vectors, including those from SetTextureTransform, must therefore be set after the
    // programs and before the draw.
    builtInVectorParamCount = 0;
}

// Marks a binding as unknown without calling OpenGL, so that the next program set for that stage
// is bound even if it has the ID recorded before.
void GfxDeviceGL::ForgetProgramBinding(int kind)
{
    const int stageIndex = kind == kGpuProgramVertexARB ? 0 : 1;
    m_State.programKind[stageIndex] = -1;
    m_State.programID[stageIndex] = -1;
}

bool GfxDeviceGL::IsShaderActive(int stage) const
{
    if (stage != kGpuProgramStageVertex && stage != kGpuProgramStageFragment)
        return false;
    // Stage values count from 1 while programKind counts from 0: the vertex stage is entry 0 and
    // the fragment stage entry 1. Other stages were turned away above, so the index stays within
    // the array.
    return m_State.programKind[stage - 1] != kGpuProgramNone;
}

void GfxDeviceGL::EnableLight(int light)
{
    if (!IsValidLight(light))
        return;
    BeginSetter();
    if (m_State.lights[light].enabled == 1)
        return;
    gGL.glEnable(GL_LIGHT0 + light);
    m_State.lights[light].enabled = 1;
    ClearLightRecord(light);
}

void GfxDeviceGL::DisableLight(int light)
{
    if (!IsValidLight(light))
        return;
    BeginSetter();
    if (m_State.lights[light].enabled == 0)
        return;
    // Programs can read a light's colour whether or not the light is enabled, so switching it off
    // is not enough. Black diffuse is sent as well, and the record of 0 stands for both steps.
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gGL.glLightfv(GL_LIGHT0 + light, GL_DIFFUSE, black);
    gGL.glDisable(GL_LIGHT0 + light);
    m_State.lights[light].enabled = 0;
    ClearLightRecord(light);
}

void GfxDeviceGL::SetLight(int light, const LightData& data, bool keepLightRecord)
{
    if (!IsValidLight(light))
        return;
    BeginSetter();
    if (!keepLightRecord)
        ClearLightRecord(light);
    const GLenum name = GL_LIGHT0 + light;
    // A w of 0 marks a directional light. OpenGL expects the vector pointing towards the light, so
    // the stored one is negated: (0, -1, 0) becomes (0, 1, 0). OpenGL transforms positions and
    // spot directions by the modelview matrix current at this call, so that matrix must be set
    // beforehand.
    if (data.position[3] == 0.0f)
    {
        const float direction[4] = {-data.position[0], -data.position[1], -data.position[2], 0.0f};
        gGL.glLightfv(name, GL_POSITION, direction);
    }
    else
        gGL.glLightfv(name, GL_POSITION, data.position);
    if (data.type == kLightSpot)
        gGL.glLightfv(name, GL_SPOT_DIRECTION, data.spotDirection);
    gGL.glLightfv(name, GL_DIFFUSE, &data.color.r);
    gGL.glLightfv(name, GL_SPECULAR, &data.color.r);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gGL.glLightfv(name, GL_AMBIENT, black);
    LightState& cache = m_State.lights[light];
    // A disabled light holds a black diffuse colour; with a new one, the next DisableLight
    // must send black again.
    if (cache.enabled == 0)
        cache.enabled = -1;
    // Intensity falls off as 1 / (1 + q × d²): with q = 0.25 and a distance of 2 it is 1/2. The
    // constant term is sent together with q, which keeps the divisor at 1 or more for a q that is
    // not negative.
    if (data.quadraticAttenuation != cache.quadraticAttenuation)
    {
        gGL.glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        gGL.glLightf(name, GL_QUADRATIC_ATTENUATION, data.quadraticAttenuation);
        cache.quadraticAttenuation = data.quadraticAttenuation;
    }
    // The cutoff follows the light's kind as well as its angle: a light that stops being a
    // spot light at the same angle gets its cutoff of 180.
    const int spot = data.type == kLightSpot ? 1 : 0;
    // OpenGL wants half the cone angle, and the exponent sharpens narrow cones. An angle of 60
    // gives cutoff 30 and exponent 12; an angle of 180 gives the limits 90 and 0. A cutoff of 180
    // means no cone at all.
    if (data.spotAngle != cache.spotAngle || spot != cache.spot)
    {
        if (data.type == kLightSpot)
        {
            gGL.glLightf(name, GL_SPOT_CUTOFF, data.spotAngle * 0.5f);
            gGL.glLightf(name, GL_SPOT_EXPONENT, 18.0f - data.spotAngle * 0.1f);
        }
        else
            gGL.glLightf(name, GL_SPOT_CUTOFF, 180.0f);
        cache.spotAngle = data.spotAngle;
        cache.spot = spot;
    }
}

void GfxDeviceGL::SetAmbient(const float color[4])
{
    BeginSetter();
    const ColorRGBAf ambient{color[0], color[1], color[2], color[3]};
    if (SameColor(ambient, m_State.ambient))
        return;
    gGL.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, color);
    m_State.ambient = ambient;
}

void GfxDeviceGL::EnableFog(int fogMode, float start, float end, float density, const float color[4])
{
    // Fog modes outside linear to squared exponential are ignored before the cache is touched.
    // That includes mode 0, so fog is switched off through DisableFog and not through this method.
    if (fogMode < kFogLinear || fogMode > kFogExp2)
        return;
    BeginSetter();
    DeviceState& s = m_State;
    if (fogMode != s.fogMode)
    {
        gGL.glFogi(GL_FOG_MODE, static_cast<GLint>(kFogModes[fogMode]));
        gGL.glEnable(GL_FOG);
        s.fogMode = fogMode;
    }
    // Start and end are sent even for the exponential modes, which do not use them, just as
    // density is for linear fog. The record stays complete, and a later change of mode finds its
    // values in place.
    if (start != s.fogStart)
    {
        gGL.glFogf(GL_FOG_START, start);
        s.fogStart = start;
    }
    if (end != s.fogEnd)
    {
        gGL.glFogf(GL_FOG_END, end);
        s.fogEnd = end;
    }
    if (density != s.fogDensity)
    {
        gGL.glFogf(GL_FOG_DENSITY, density);
        s.fogDensity = density;
    }
    const ColorRGBAf fogColor{color[0], color[1], color[2], color[3]};
    if (!SameColor(fogColor, s.fogColor))
    {
        gGL.glFogfv(GL_FOG_COLOR, color);
        s.fogColor = fogColor;
    }
}

void GfxDeviceGL::DisableFog()
{
    BeginSetter();
    if (m_State.fogMode == 0)
        return;
    // Density 0 gives an exponential fog factor of e⁰ = 1, which is no fog, so the parameter is
    // neutral as well as the switch. Recording it makes the next EnableFog send its density again,
    // while start, end and colour remain valid.
    gGL.glFogf(GL_FOG_DENSITY, 0.0f);
    gGL.glDisable(GL_FOG);
    m_State.fogMode = 0;
    m_State.fogDensity = 0.0f;
}

VBO* GfxDeviceGL::CreateVBO()
{
    // Without buffer objects, vertex data stays in client arrays behind the same interface. The
    // new object is not recorded here, so the caller is responsible for it.
    if (gGraphicsCaps.hasVBO)
        return new GLVBO();
    return new ArrayVBO();
}

DynamicVBO& GfxDeviceGL::GetDynamicVBO()
{
    // Made on first use and kept until the device is destroyed, so the returned reference stays
    // valid and later calls return the same object.
    if (!m_DynamicVBO)
        m_DynamicVBO = std::make_unique<GLDynamicVBO>();
    return *m_DynamicVBO;
}

RenderTextureHandle GfxDeviceGL::CreateRenderTexture(int textureID, int width, int height, int depthFormat,
                                                     bool isPowerOfTwo, bool isCubemap, bool mipMap, int colorFormat,
                                                     int& bytes)
{
    UnitZeroSamplingKeeper keeper(*this);
    RenderTextureHandle handle = CreateRenderTextureGL(*this, textureID, width, height, depthFormat, isPowerOfTwo,
                                                       isCubemap, mipMap, colorFormat, bytes);
    // Counts memory only for a texture that was really made. The caller has to hand the same byte
    // count to DestroyRenderTexture, or renderTextureBytes drifts from the true total.
    if (handle != nullptr)
        renderTextureBytes += bytes;
    return handle;
}

void GfxDeviceGL::DestroyRenderTexture(RenderTextureHandle& handle, int bytes)
{
    if (handle == nullptr)
        return;
    DeleteRenderTextureGL(*this, handle);
    renderTextureBytes -= bytes;
    // Deleting a render texture may leave another context current or state changed. The current
    // context is reactivated first, because InvalidateState sends calls at once and they must
    // reach that context.
    ReactivateCurrentGraphicsContext();
    InvalidateState();
}

int GfxDeviceGL::EstimateRenderTextureSize(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                           int colorFormat)
{
    return EstimateRenderTextureMemory(width, height, depthFormat, isCubemap, mipMap, colorFormat);
}

void GfxDeviceGL::SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace)
{
    UnitZeroSamplingKeeper keeper(*this);
    SetRenderTextureGL(*this, handle, cubeFace);
    ClearLightRecords();
}

RenderTextureHandle GfxDeviceGL::GetActiveRenderTexture() const
{
    return GetActiveRenderTextureGL();
}

int GfxDeviceGL::GetActiveRenderTextureFace() const
{
    return GetActiveRenderTextureFaceGL();
}

void GfxDeviceGL::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                                  TextureFormat format, int mipCount, bool respecify, int baseMipLevel)
{
    UnitZeroSamplingKeeper keeper(*this);
    UploadTexture2DGL(*this, textureID, dimension, data, width, height, format, mipCount, respecify, baseMipLevel);
}

void GfxDeviceGL::UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y,
                                         int width, int height, TextureFormat format)
{
    UnitZeroSamplingKeeper keeper(*this);
    UploadTextureSubData2DGL(*this, textureID, data, mipLevel, x, y, width, height, format);
}

void GfxDeviceGL::UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size,
                                    TextureFormat format, int mipCount, bool)
{
    UnitZeroSamplingKeeper keeper(*this);
    UploadTextureCubeGL(*this, textureID, data, faceDataSize, size, format, mipCount);
}

void GfxDeviceGL::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                  TextureFormat format, int mipCount, bool)
{
    UnitZeroSamplingKeeper keeper(*this);
    UploadTexture3DGL(*this, textureID, data, width, height, depth, format, mipCount);
}

void GfxDeviceGL::UploadTextureRect(int textureID, const std::uint8_t* data, int width, int height,
                                    TextureFormat format)
{
    UnitZeroSamplingKeeper keeper(*this);
    UploadTextureRectGL(*this, textureID, data, width, height, format);
}

bool GfxDeviceGL::IsTexture(int textureID) const
{
    return gGL.glIsTexture(TextureName(textureID)) == GL_TRUE;
}

void GfxDeviceGL::DeleteTexture(int textureID)
{
    const GLuint name = TextureName(textureID);
    gGL.glDeleteTextures(1, &name);
    // OpenGL unbinds a deleted texture and may hand its name out again. A unit still recording the
    // ID would skip the bind for a new texture of that name, so the unit's whole record becomes
    // unknown. The dimension goes to -1 too, which makes the next SetTexture clear the other
    // targets.
    for (TextureUnitState& unit : m_State.units)
        if (unit.textureID == textureID)
        {
            unit.textureID = unit.dimension = -1;
            unit.colorCombiner = unit.alphaCombiner = -1;
            std::fill(unit.constantColor, unit.constantColor + 4, kResetFloat);
            unit.texGen = -1;
            unit.bias = kResetFloat;
        }
}

// OpenGL has no begin or end of a frame to announce, so these do nothing, and IsOutsideFrame can
// answer false because drawing needs no open frame.
void GfxDeviceGL::BeginFrame() {}
void GfxDeviceGL::EndFrame() {}

bool GfxDeviceGL::IsOutsideFrame() const
{
    return false;
}

void GfxDeviceGL::PresentFrame()
{
    PresentContextGL(GetCurrentGraphicsContext());
}

bool GfxDeviceGL::IsValidState() const
{
    return true;
}

void GfxDeviceGL::FinishRendering()
{
    gGL.glFinish();
}

void GfxDeviceGL::ImmediateVertex(float x, float y, float z)
{
    m_Immediate.Vertex(x, y, z);
}

void GfxDeviceGL::ImmediateNormal(float x, float y, float z)
{
    // While a batch is open the value goes to it; otherwise it becomes OpenGL's current normal,
    // which applies to later geometry without normals of its own. ImmediateColor and
    // ImmediateTexCoordSet make the same choice.
    if (m_Immediate.IsOpen())
        m_Immediate.Normal(x, y, z);
    else
        gGL.glNormal3f(x, y, z);
}

void GfxDeviceGL::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Immediate.IsOpen())
        m_Immediate.Color(r, g, b, a);
    else
        gGL.glColor4f(r, g, b, a);
}

void GfxDeviceGL::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!gGraphicsCaps.hasMultitexture)
    {
        ImmediateTexCoordSet(0, x, y, z);
        return;
    }
    // The second limit protects m_State.units, whose texGen is read below, when a device offers
    // more coordinate sets than the record has units.
    const int units = std::min<int>(gGraphicsCaps.maxTexCoords, kMaxSupportedTextureUnits);
    // Units that generate their coordinates are skipped, as sent ones would be ignored. A unit of
    // unknown mode (-1) does get coordinates, so nothing is missing if generation turns out to be
    // off.
    for (int unit = units - 1; unit >= 0; --unit)
        if (m_State.units[unit].texGen <= 0)
            ImmediateTexCoordSet(unit, x, y, z);
}

void GfxDeviceGL::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (gGraphicsCaps.hasMultitexture && unit >= 0 && unit < gGraphicsCaps.maxTexCoords)
        ImmediateTexCoordSet(unit, x, y, z);
}

void GfxDeviceGL::ImmediateTexCoordSet(int unit, float x, float y, float z)
{
    if (m_Immediate.IsOpen())
        m_Immediate.TexCoord(unit, x, y, z);
    else if (!gGraphicsCaps.hasMultitexture)
        gGL.glTexCoord3f(x, y, z);
    else
        gGL.glMultiTexCoord3fARB(GL_TEXTURE0_ARB + unit, x, y, z);
}

void GfxDeviceGL::ImmediateBegin(int primitive)
{
    if (!InTable(primitive, kImmediatePrimitives))
        return;
    // While a buffer is bound OpenGL reads array pointers as offsets into it, so the bindings of
    // earlier draws are released. Arrays left enabled by them are switched off next, as they could
    // supply stale attributes.
    if (gGraphicsCaps.hasVBO)
    {
        BindVertexBufferGL(0);
        BindIndexBufferGL(0);
    }
    DisableAllClientArraysGL();
    // Program parameters have to be in place before the batch begins, because OpenGL does not
    // accept such calls between the start and end of a primitive. State should be set before
    // ImmediateBegin for the same reason.
    BeforeDrawCall(true);
    m_Immediate.Begin(kImmediatePrimitives[primitive]);
}

void GfxDeviceGL::ImmediateEnd()
{
    m_Immediate.End();
}

bool GfxDeviceGL::ReadPixels(int x, int y, int width, int height, std::uint8_t* rgba)
{
    // The buffer must hold width × height × 4 bytes: 2 by 3 pixels need 24. Rows come bottom
    // first, as OpenGL counts y from the lower edge. Four bytes a pixel keep rows free of padding
    // at the default pack alignment of 4.
    gGL.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

bool GfxDeviceGL::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                int destY)
{
    return ReadbackImageGL(image, left, bottom, width, height, destX, destY);
}

void GfxDeviceGL::GrabIntoRenderTexture(RenderTextureHandle handle, int x, int y, int width, int height)
{
    UnitZeroSamplingKeeper keeper(*this);
    GrabIntoRenderTextureGL(*this, handle, x, y, width, height);
}

void GfxDeviceGL::BeforeDrawCall(bool)
{
    // The clamp keeps a bad count from reading past the array. The list is not emptied here, so
    // successive draws send the same values again until SetGpuPrograms starts a new one.
    const int count = std::clamp<int>(builtInVectorParamCount, 0, kMaxBuiltinVectorParams);
    for (int i = 0; i < count; ++i)
    {
        // Both calls below act on the program bound at the moment, and the slot is a parameter
        // index for assembly programs or a uniform location for GLSL. Parameters must therefore
        // match the programs set last.
        const BuiltinVectorParam& param = builtInVectorParams[i];
        switch (param.programKind)
        {
        case kGpuProgramVertexARB:
        case kGpuProgramFragmentATI:
        case kGpuProgramFragmentARB:
            gGL.glProgramLocalParameter4fvARB(ProgramTarget(param.programKind), static_cast<GLuint>(param.slot),
                                              param.value);
            break;
        case kGpuProgramGLSL: gGL.glUniform4fvARB(param.slot, 1, param.value); break;
        default: break;
        }
    }
}

// Each step needs the one before it: a context must be current before the entry points are loaded,
// and the capabilities are read through those entry points. On failure no master context is left
// behind, so the caller has nothing to undo.
bool PrepareGLDeviceContext()
{
    if (!CreateMasterGraphicsContext())
        return false;
    GraphicsContextHandle* master = MasterGraphicsContext();
    SetCurrentGraphicsContext(master);
    ActivateGraphicsContext(master, kGLContextActivateKeepState);
    LoadGLExtensionEntryPoints();
    gGraphicsCaps.InitGL();
    if (gGraphicsCaps.openGLBroken)
    {
        PrintConsole("GL: OpenGL implementation totally broken, disable\n");
        DestroyMasterGraphicsContext();
        return false;
    }
    return true;
}

GfxDevice* CreateGfxDeviceGL()
{
    // The constructor sends state through gGL and reads gGraphicsCaps, so it runs just after
    // preparation has filled both. Null tells the caller that no OpenGL device is available.
    return PrepareGLDeviceContext() ? new GfxDeviceGL() : nullptr;
}

void RegisterGfxDeviceGLCreator()
{
    // Registers functions and creates nothing yet, so it can run before a window system or context
    // exists. The program factory is filed under the renderer kind that the GfxDeviceGL
    // constructor passes to its base class.
    RegisterGfxDeviceCreator(kGfxDeviceKindOpenGL, CreateGfxDeviceGL);
    RegisterGpuProgramFactory(kGfxRendererOpenGL, CreateGpuProgramGL);
}
