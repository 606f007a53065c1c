/*
 * Implements the engine's graphics device on Direct3D 9. Setters record values in m_State, the
 * fixed-function key or the fixed state; some send a changed value at once, others leave it for
 * BeforeDrawCall, which applies a fixed-function path and uploads constants ahead of a draw. While
 * the device is lost most setters still record, and BeginFrame brings the device back and clears
 * the records so that values go out anew. The order of calls matters: the view comes through
 * SetModelviewMatrix before the lights, and programs come before the parameters queued for them.
 */
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/DynamicVertexBufferD3D9.h"
#include "Runtime/GfxDevice/d3d/GraphicsCapsD3D9.h"
#include "Runtime/GfxDevice/d3d/RenderTextureD3D9.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// 8192 quads use 32768 vertices, so the highest index, 32767, fits the 16-bit indices built in the
// constructor.
constexpr int kImmediateQuads = 8192;

// Engine compare functions 0 (disabled) to 8 as depth and as alpha functions.
constexpr DWORD kDepthCompare[kFuncCount] = {D3DCMP_ALWAYS,  D3DCMP_NEVER,    D3DCMP_LESS,
                                             D3DCMP_EQUAL,   D3DCMP_LESSEQUAL, D3DCMP_GREATER,
                                             D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
// Differs from the depth table in entry 0. SetAlphaTest returns before the lookup when the test is
// disabled, so that entry is not sent.
constexpr DWORD kAlphaCompare[kFuncCount] = {D3DCMP_NEVER,   D3DCMP_NEVER,    D3DCMP_LESS,
                                             D3DCMP_EQUAL,   D3DCMP_LESSEQUAL, D3DCMP_GREATER,
                                             D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};
constexpr DWORD kFogModes[4] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};

D3D9ReleaseRenderTexturesFunction gReleaseRenderTextures = nullptr;
// The device that the texture hook and ReleaseD3D9DeviceResources reach; set by the constructor
// and cleared by that same object's destructor.
GfxDeviceD3D9* gD3D9Device = nullptr;

// Direct3D takes float render states as the raw bits in a DWORD: 1.0 goes out as 0x3F800000. A
// cast would convert the number to 1 instead.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool HasRasterCap(DWORD bit)
{
    return (gD3D9Caps.RasterCaps & bit) != 0;
}

// The rotation part of m applied to v.
void RotateVector(const Matrix4x4f& m, const float v[3], float out[4])
{
    // v and out must not overlap, since each row reads all of v after earlier rows were written.
    // out needs room for four floats.
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2];
    out[3] = 0.0f;
}

// Like RotateVector but with the translation added and w set to 1, as a position needs.
void TransformPoint(const Matrix4x4f& m, const float v[3], float out[4])
{
    for (int row = 0; row < 3; ++row)
        out[row] = m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2] + m.Get(row, 3);
    out[3] = 1.0f;
}

void UnbindEverywhereHook(int textureID)
{
    if (gD3D9Device != nullptr)
        gD3D9Device->UnbindTextureEverywhere(textureID);
}
} // namespace

GfxDeviceD3D9::GfxDeviceD3D9() : GfxDevice(kGfxRendererD3D9)
{
    usesHalfTexelOffset = true;
    extraDepthOffsetFactor = extraDepthOffsetUnits = 0.0f;
    maxQueuedFrames = -1;
    // Copied into a member table because SetIndirectBlendFactors rewrites two of its entries while
    // the device runs. The order has to follow the engine's blend factors.
    static const DWORD kBlend[kBlendFactorCount] = {
        D3DBLEND_ZERO,           D3DBLEND_ONE,         D3DBLEND_DESTCOLOR,     D3DBLEND_SRCCOLOR,
        D3DBLEND_INVDESTCOLOR,   D3DBLEND_SRCALPHA,    D3DBLEND_INVSRCCOLOR,   D3DBLEND_DESTALPHA,
        D3DBLEND_INVDESTALPHA,   D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCALPHA,   D3DBLEND_BLENDFACTOR,
        D3DBLEND_INVBLENDFACTOR, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, D3DBLEND_ONE,
        D3DBLEND_ZERO};
    std::copy(std::begin(kBlend), std::end(kBlend), m_BlendTable);
    m_QuadIndices.resize(static_cast<std::size_t>(kImmediateQuads) * 6);
    // Each quad becomes two triangles that both end on its first vertex. Quad 1 starts at vertex 4
    // and gives 5, 6, 4 and 6, 7, 4.
    for (int quad = 0; quad < kImmediateQuads; ++quad)
    {
        const std::uint16_t base = static_cast<std::uint16_t>(quad * 4);
        const std::uint16_t pattern[6] = {static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                          base,
                                          static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3),
                                          base};
        std::copy(std::begin(pattern), std::end(pattern), m_QuadIndices.begin() + quad * 6);
    }
    gD3D9Device = this;
    SetD3D9UnbindTextureFunction(UnbindEverywhereHook);
    // Comes last: it resets the stacks, the caches and the device states, and the pointer and hook
    // above are in place by then.
    InvalidateState();
}

// What was created on the device is released before the device itself, and the Direct3D object
// goes last. The hook is removed before the device goes, so a later unbind cannot reach a
// destroyed object, and only if this object is still the one registered.
GfxDeviceD3D9::~GfxDeviceD3D9()
{
    ReleaseFrameQueries();
    DeleteLiveCombiners();
    m_DynamicVBO.reset();
    if (m_ImmediateDeclaration != nullptr)
        m_ImmediateDeclaration->Release();
    m_ImmediateDeclaration = nullptr;
    m_Declarations.Clear();
    m_Textures.ReleaseAll();
    ReleaseFixedFunctionVertexShaders();
    ReleaseCombinerPixelShaders();
    if (gD3D9Device == this)
    {
        gD3D9Device = nullptr;
        SetD3D9UnbindTextureFunction(nullptr);
    }
    ReleaseD3D9Device();
    ShutdownD3D9();
}

// Null both without a device and while it is lost. Setters use it to record a value and skip the
// call; the cache reset after recovery makes such values go out again.
IDirect3DDevice9* GfxDeviceD3D9::LiveDevice() const
{
    IDirect3DDevice9* device = ::GetD3DDevice();
    return device != nullptr && !IsD3D9DeviceLost() ? device : nullptr;
}

// Dereferences without a test, so it may be called only while a device exists. Unlike LiveDevice
// it returns a lost device too.
IDirect3DDevice9& GfxDeviceD3D9::GetD3DDevice()
{
    return *::GetD3DDevice();
}

bool GfxDeviceD3D9::IsOutsideFrame() const
{
    return !IsD3D9InScene();
}

bool GfxDeviceD3D9::IsValidState() const
{
    return !IsD3D9DeviceLost();
}

// Compares nothing: callers check and update their own record first. When the device is lost the
// call is dropped while the record has already changed.
void GfxDeviceD3D9::SetRenderStateIfLive(D3DRENDERSTATETYPE state, DWORD value)
{
    if (IDirect3DDevice9* device = LiveDevice())
        device->SetRenderState(state, value);
}

// Any DWORD is a possible colour, so no value can stand for unknown and a separate flag does it.
void GfxDeviceD3D9::SetTextureFactor(IDirect3DDevice9& device, DWORD value)
{
    if (m_State.textureFactorKnown && m_State.textureFactor == value)
        return;
    device.SetRenderState(D3DRS_TEXTUREFACTOR, value);
    m_State.textureFactor = value;
    m_State.textureFactorKnown = true;
}

// index is the slot in the record and type the state sent. Callers have to pair them the same way
// each time, or a value would be compared with that of another state.
void GfxDeviceD3D9::SetCombinerStageState(IDirect3DDevice9& device, int stage, int index,
                                          D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage < 0 || stage >= kMaxSupportedTextureUnits || index < 0 ||
        index >= D3D9RenderStateCache::kCombinerStageStates)
    {
        // Outside the record: sent as it is, for the device to judge.
        device.SetTextureStageState(static_cast<DWORD>(stage), type, value);
        return;
    }
    DWORD& held = m_State.combinerStageStates[stage][index];
    if (held == value)
        return;
    device.SetTextureStageState(static_cast<DWORD>(stage), type, value);
    held = value;
}

// For code that wants the fixed pixel stages. The flag has to be cleared wherever a pixel shader
// is bound, as SetGpuPrograms does, or this would skip a needed unbind.
void GfxDeviceD3D9::UnbindPixelShader(IDirect3DDevice9& device)
{
    if (m_State.pixelShaderNull)
        return;
    device.SetPixelShader(nullptr);
    m_State.pixelShaderNull = true;
}

// Brings all records back to their starting point, for a new device or one just reset. The fixed
// state goes first because it replaces the path cache, on which ResetRenderStateCache then clears
// the shader record. The constant caches are invalidated so that no register counts as already
// holding its value.
void GfxDeviceD3D9::InvalidateState()
{
    m_ModelviewStack.Reset();
    m_ProjectionStack.Reset();
    ResetD3D9FixedFunctionState(LiveDevice(), m_Key, m_FixedState, m_PathCache);
    ResetRenderStateCache();
    m_ImmediateVertices.clear();
    m_CurrentVertex = {};
    ClearTextureUnitRecords();
    ClearLightRecords();
    m_VertexConstants.InvalidateAll();
    m_PixelConstants.InvalidateAll();
}

// Forgets what the device holds without touching the matrix stacks or the fixed state, which is
// enough when a device comes back without a reset.
void GfxDeviceD3D9::ResetRenderStateCache()
{
    const bool oddNegativeScale = m_State.oddNegativeScale;
    const bool revertBackfacing = m_State.revertBackfacing;
    const bool invertProjection = m_State.invertProjection;
    m_State = D3D9RenderStateCache();
    // The winding flags describe what the caller set, not what Direct3D holds.
    m_State.oddNegativeScale = oddNegativeScale;
    m_State.revertBackfacing = revertBackfacing;
    m_State.invertProjection = invertProjection;
    for (int unit = 0; unit < kMaxSupportedTextureUnits; ++unit)
    {
        // Neither a texture nor 0, which stands for an unbound unit, so the next SetTexture or
        // DisableTextureUnit acts. The huge bias works the same way for SetTextureBias.
        m_State.unitTextures[unit] = -1;
        m_State.unitBiases[unit] = 1000000.0f;
    }
    // -1 is neither on nor off, so both EnableLight and DisableLight take effect the next time.
    std::fill(std::begin(m_State.lightEnabled), std::end(m_State.lightEnabled), -1);
    for (auto& stage : m_State.combinerStageStates)
        std::fill(std::begin(stage), std::end(stage), D3D9RenderStateCache::kUnknownStageState);
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
    {
        // The cull table depends on the winding flags alone and has to be right even without a
        // live device.
        UpdateWinding();
        return;
    }
    // Both shaders are really unbound here, so the null records set next to the calls are true and
    // not mere assumptions.
    device->SetVertexShader(nullptr);
    // The generated fixed-function shader is no longer bound: the next draw binds it again.
    m_PathCache.vertexShader = nullptr;
    device->SetPixelShader(nullptr);
    m_State.pixelShaderNull = true;
    UpdateWinding();
    m_State.viewMatrix.SetIdentity();
    if (IsD3D9MixedVertexProcessing())
        device->SetSoftwareVertexProcessing(0);
    device->SetRenderState(D3DRS_LOCALVIEWER, 1);
}

void GfxDeviceD3D9::Clear(bool color, bool depth, const ColorRGBAf& clearColor, float depthValue)
{
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
        return;
    DWORD flags = 0;
    if (color)
        flags |= D3DCLEAR_TARGET;
    // Direct3D fails the whole clear when a depth clear is asked for without a depth surface, so
    // the colour would not be cleared either.
    if (depth && GetD3D9HasDepthSurface())
        flags |= D3DCLEAR_ZBUFFER;
    if (flags == 0)
        return;
    // With no rectangles given, the clear covers the current viewport, not necessarily the whole
    // target.
    device->Clear(0, nullptr, flags, ColorToD3DColor(clearColor), depthValue, 0);
}

// Each of the three flags mirrors the triangles once, so two cancel out and an odd number swaps
// the cull directions. With odd negative scale alone, back-face culling becomes D3DCULL_CW; adding
// an inverted projection returns it to D3DCULL_CCW.
void GfxDeviceD3D9::UpdateWinding()
{
    const int flags = (m_State.oddNegativeScale ? 1 : 0) + (m_State.revertBackfacing ? 1 : 0) +
                      (m_State.invertProjection ? 1 : 0);
    const bool even = flags % 2 == 0;
    m_CullTable[kCullOff] = D3DCULL_NONE;
    m_CullTable[kCullFront] = even ? D3DCULL_CW : D3DCULL_CCW;
    m_CullTable[kCullBack] = even ? D3DCULL_CCW : D3DCULL_CW;
    ApplyCullMode();
}

// Compares the Direct3D value and not the engine's mode, since a winding change can alter it while
// the mode stays the same. SetCullMode stores valid modes alone, so the range test covers what a
// cache reset leaves.
void GfxDeviceD3D9::ApplyCullMode()
{
    if (m_State.cullMode < kCullOff || m_State.cullMode > kCullBack)
        return;
    const DWORD value = m_CullTable[m_State.cullMode];
    if (value == m_State.d3dCullMode)
        return;
    m_State.d3dCullMode = value;
    SetRenderStateIfLive(D3DRS_CULLMODE, value);
}

void GfxDeviceD3D9::SetCullMode(int cullMode)
{
    if (cullMode < kCullOff || cullMode > kCullBack)
        return;
    m_State.cullMode = cullMode;
    ApplyCullMode();
}

void GfxDeviceD3D9::SetRevertBackfacing(bool revert)
{
    if (m_State.revertBackfacing == revert)
        return;
    m_State.revertBackfacing = revert;
    UpdateWinding();
}

void GfxDeviceD3D9::SetOddNegativeScale(bool odd)
{
    if (m_State.oddNegativeScale == odd)
        return;
    m_State.oddNegativeScale = odd;
    UpdateWinding();
}

// Negates the same two elements as SetProjectionMatrix, so the held projection matches the new
// flag without being set again, and a second switch restores it. The depth remapping does not
// touch row 1, so it makes no difference that it has already been applied.
void GfxDeviceD3D9::SetInvertProjectionMatrix(bool invert)
{
    if (m_State.invertProjection == invert)
        return;
    m_State.invertProjection = invert;
    UpdateWinding();
    Matrix4x4f& projection = m_FixedState.projection;
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
    SendProjection();
}

void GfxDeviceD3D9::SendProjection()
{
    // Raised before the device test, so that GetProjectionTimesFlip also follows changes made
    // while the device is lost.
    m_FixedState.projectionChanged = true;
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f& projection = m_FixedState.projection;
    if (m_State.projectionSent && std::memcmp(m_State.sentProjection.m_Data, projection.m_Data, sizeof(projection.m_Data)) == 0)
        return;
    device->SetTransform(D3DTS_PROJECTION, AsD3DMatrix(projection));
    m_State.sentProjection = projection;
    m_State.projectionSent = true;
}

// The stack keeps the engine's matrix as given, and the Direct3D form is built on a copy.
// PopMatrices can therefore pass a stack entry back through here without converting it twice.
void GfxDeviceD3D9::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionStack.SetTop(matrix);
    Matrix4x4f projection = matrix;
    // Negating the z column cancels the view flip, so projection × flip × modelview gives the clip
    // position the engine expects.
    for (int row = 0; row < 4; ++row)
        projection.Get(row, 2) = -projection.Get(row, 2);
    if (m_State.invertProjection)
    {
        projection.Get(1, 1) = -projection.Get(1, 1);
        projection.Get(1, 3) = -projection.Get(1, 3);
    }
    // Depth from -w..w to Direct3D's 0..w.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = 0.5f * projection.Get(2, column) + 0.5f * projection.Get(3, column);
    m_FixedState.projection = projection;
    SendProjection();
}

// Also records the matrix as the view by which SetLight moves lights. Multiplying, pushing and
// popping leave that record alone, so object transforms can follow without affecting lights set
// later.
void GfxDeviceD3D9::SetModelviewMatrix(const Matrix4x4f& matrix)
{
    m_State.viewMatrix = matrix;
    m_FixedState.modelview = matrix;
    m_ModelviewStack.SetTop(matrix);
}

// Multiplies on the stack and copies the top back, because draws read m_FixedState.modelview and
// not the stack.
void GfxDeviceD3D9::MultModelviewMatrix(const Matrix4x4f& matrix)
{
    m_ModelviewStack.MultTop(matrix);
    m_FixedState.modelview = m_ModelviewStack.GetTop();
}

void GfxDeviceD3D9::PushModelviewMatrix()
{
    m_ModelviewStack.Push();
}

void GfxDeviceD3D9::PopModelviewMatrix()
{
    m_ModelviewStack.Pop();
    m_FixedState.modelview = m_ModelviewStack.GetTop();
}

void GfxDeviceD3D9::PushMatrices()
{
    m_ModelviewStack.Push();
    m_ProjectionStack.Push();
}

void GfxDeviceD3D9::PopMatrices()
{
    m_ModelviewStack.Pop();
    m_FixedState.modelview = m_ModelviewStack.GetTop();
    m_ProjectionStack.Pop();
    // Taken as a copy because SetProjectionMatrix writes the top of the same stack, and a
    // reference would make source and target one matrix.
    const Matrix4x4f top = m_ProjectionStack.GetTop();
    SetProjectionMatrix(top);
}

void GfxDeviceD3D9::LoadIdentityModelview()
{
    m_FixedState.modelview.SetIdentity();
    m_ModelviewStack.GetTop().SetIdentity();
}

void GfxDeviceD3D9::SetNormalizationMode(int mode)
{
    if (mode == m_State.normalization)
        return;
    m_State.normalization = mode;
    SetRenderStateIfLive(D3DRS_NORMALIZENORMALS, mode != kNormalizationDisabled ? 1 : 0);
}

// Each half is checked on its own: an index outside its range leaves that state as it is while the
// other still applies.
void GfxDeviceD3D9::SetDepthState(int depthWriteIndex, int compareFunction)
{
    if (compareFunction >= 0 && compareFunction < kFuncCount && compareFunction != m_State.depthFunc)
    {
        m_State.depthFunc = compareFunction;
        SetRenderStateIfLive(D3DRS_ZFUNC, kDepthCompare[compareFunction]);
    }
    if (depthWriteIndex >= 0 && depthWriteIndex < kDepthWriteCount)
    {
        // Compared after the table lookup, so an indirect entry whose value changed is noticed
        // even when the index is the same as before.
        const int value = static_cast<int>(m_DepthWriteTable[depthWriteIndex]);
        if (value != m_State.depthWrite)
        {
            m_State.depthWrite = value;
            SetRenderStateIfLive(D3DRS_ZWRITEENABLE, static_cast<DWORD>(value));
        }
    }
}

void GfxDeviceD3D9::SetIndirectDepthWrite(bool on)
{
    // Changes the table and sends nothing; the new value takes effect with the next SetDepthState
    // that uses the indirect index.
    m_DepthWriteTable[kDepthWriteIndirect] = on ? 1 : 0;
}

void GfxDeviceD3D9::SetDepthOffset(float factor, float units)
{
    // The extra offsets are added before the comparison, so a change in them alone is picked up by
    // the next call with the same arguments.
    factor += extraDepthOffsetFactor;
    units += extraDepthOffsetUnits;
    if (factor == m_State.depthOffsetFactor && units == m_State.depthOffsetUnits)
        return;
    m_State.depthOffsetFactor = factor;
    m_State.depthOffsetUnits = units;
    // Both biases are floats passed as bits and scaled for Direct3D: factor -1 with units -1 sends
    // a slope bias of -0.5 and a depth bias of -1.44e-6. A board without the capability gets no
    // call, though the record still changes.
    if (HasRasterCap(D3DPRASTERCAPS_DEPTHBIAS))
        SetRenderStateIfLive(D3DRS_DEPTHBIAS, FloatBits(units * 1.44e-6f));
    if (HasRasterCap(D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS))
        SetRenderStateIfLive(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(factor * 0.5f));
}

void GfxDeviceD3D9::SetAlphaTest(int compareFunction, float reference, bool)
{
    if (compareFunction < 0 || compareFunction >= kFuncCount)
        return;
    if (compareFunction == kFuncDisabled)
    {
        if (m_State.alphaFunc != kFuncDisabled)
        {
            m_State.alphaFunc = kFuncDisabled;
            SetRenderStateIfLive(D3DRS_ALPHATESTENABLE, 0);
        }
        return;
    }
    // Zero or below counts as switched off, so a record that does not show the test on also makes
    // the enable go out.
    if (m_State.alphaFunc <= kFuncDisabled)
        SetRenderStateIfLive(D3DRS_ALPHATESTENABLE, 1);
    m_State.alphaFunc = compareFunction;
    // The function is kept while the test is off, so switching it on again with the same
    // function sends only the enable.
    const DWORD function = kAlphaCompare[compareFunction];
    if (function != m_State.d3dAlphaFunc)
    {
        m_State.d3dAlphaFunc = function;
        SetRenderStateIfLive(D3DRS_ALPHAFUNC, function);
    }
    if (reference != m_State.alphaRef)
    {
        m_State.alphaRef = reference;
        // Truncated, kept inside the byte Direct3D compares against.
        const float scaled = std::isfinite(reference) ? std::clamp(reference * 255.0f, 0.0f, 255.0f) : 0.0f;
        // A reference of 0.5 scales to 127.5 and is sent as 127.
        SetRenderStateIfLive(D3DRS_ALPHAREF, static_cast<DWORD>(scaled));
    }
}

// Leaves out untouched on failure, so callers have to test the result before they use it.
bool GfxDeviceD3D9::LookupBlend(int factor, DWORD& out) const
{
    if (factor < 0 || factor >= kBlendFactorCount)
        return false;
    out = m_BlendTable[factor];
    return true;
}

void GfxDeviceD3D9::SetBlendFunc(int srcFactor, int dstFactor)
{
    DWORD src, dst;
    // Both factors are resolved before anything is sent, so an invalid one cannot leave half a
    // blend function behind.
    if (!LookupBlend(srcFactor, src) || !LookupBlend(dstFactor, dst))
        return;
    // (One, Zero) switches blending off unless the cache knows it is off: after a state
    // reset the cache does not know, and blending left on from before would stay on.
    if (src == D3DBLEND_ONE && dst == D3DBLEND_ZERO)
    {
        if (m_State.blending != 0)
        {
            m_State.blending = 0;
            SetRenderStateIfLive(D3DRS_ALPHABLENDENABLE, 0);
        }
        return;
    }
    // Compared as Direct3D values, which catches indirect entries whose meaning changed. The
    // records survive blending being off, so returning to the same factors sends just the enable.
    if (static_cast<int>(src) != m_State.srcBlend)
    {
        m_State.srcBlend = static_cast<int>(src);
        SetRenderStateIfLive(D3DRS_SRCBLEND, src);
    }
    if (static_cast<int>(dst) != m_State.dstBlend)
    {
        m_State.dstBlend = static_cast<int>(dst);
        SetRenderStateIfLive(D3DRS_DESTBLEND, dst);
    }
    if (m_State.blending != 1)
    {
        m_State.blending = 1;
        SetRenderStateIfLive(D3DRS_ALPHABLENDENABLE, 1);
    }
}

void GfxDeviceD3D9::SetIndirectBlendFactors(int factorA, int factorB)
{
    DWORD a, b;
    // Both are read before either entry is written. Passing the indirect entries themselves in
    // reverse order therefore swaps them; the new values count from the next SetBlendFunc.
    if (!LookupBlend(factorA, a) || !LookupBlend(factorB, b))
        return;
    m_BlendTable[kBlendIndirectA] = a;
    m_BlendTable[kBlendIndirectB] = b;
}

void GfxDeviceD3D9::SetColorMask(int mask)
{
    mask &= 0xF;
    if (mask == m_State.colorMask)
        return;
    m_State.colorMask = mask;
    // The engine's mask runs red, green, blue, alpha from bit 3 down and Direct3D's from bit 0 up,
    // so the bits are reversed. Mask 14, all but alpha, becomes 7.
    const DWORD bits = ((mask & 8) ? 1u : 0u) | ((mask & 4) ? 2u : 0u) | ((mask & 2) ? 4u : 0u) | ((mask & 1) ? 8u : 0u);
    SetRenderStateIfLive(D3DRS_COLORWRITEENABLE, bits);
}

void GfxDeviceD3D9::SetColorMaterial(int mode)
{
    // Recorded in the key alone, like the lighting switch below; the device learns of it when
    // BeforeDrawCall applies the key.
    m_Key.SetColorMaterial(mode);
}

void GfxDeviceD3D9::SetLighting(bool on, bool separateSpecular)
{
    m_Key.SetLighting(on, separateSpecular);
}

void GfxDeviceD3D9::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                                const ColorRGBAf& emissive, float shininess)
{
    m_FixedState.materialAmbient = ambient;
    m_FixedState.materialDiffuse = diffuse;
    m_FixedState.materialSpecular = specular;
    m_FixedState.materialEmissive = emissive;
    // Maps 0 to 1 onto the specular power 0 to 128, so 0.5 gives 64. A non-finite shininess counts
    // as 0.
    m_FixedState.specularPower = (std::isfinite(shininess) ? std::clamp(shininess, 0.0f, 1.0f) : 0.0f) * 128.0f;
}

void GfxDeviceD3D9::SetColor(const float color[4])
{
    const ColorRGBAf value = {color[0], color[1], color[2], color[3]};
    // Without a fragment program the colour reaches the pixel stage in two ways: as the texture
    // factor, and as pixel constant 4 where the board has pixel shaders. A fragment program may
    // use register 4 for itself, so the constant is left alone then.
    if (IDirect3DDevice9* live = LiveDevice())
        SetTextureFactor(*live, ColorToD3DColor(value));
    if (gGraphicsCaps.d3dHasPixelShaders && m_State.fragmentProgram <= 0)
    {
        IDirect3DDevice9* device = LiveDevice();
        if (!m_PixelConstants.SetVector(4, color) && device != nullptr)
            device->SetPixelShaderConstantF(4, color, 1);
    }
}

void GfxDeviceD3D9::SetColorBytes(const std::uint8_t color[4])
{
    const float value[4] = {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f};
    SetColor(value);
}

void GfxDeviceD3D9::SetBlendColor(const ColorRGBAf& color)
{
    if (!gGraphicsCaps.hasBlendColor || color == m_State.blendColor)
        return;
    m_State.blendColor = color;
    SetRenderStateIfLive(D3DRS_BLENDFACTOR, ColorToD3DColor(color));
}

void GfxDeviceD3D9::SetViewport(int x, int y, int width, int height)
{
    // The record keeps the rectangle as the caller gave it, so GetViewport returns that and not
    // the clipped one sent below.
    m_State.viewport[0] = x;
    m_State.viewport[1] = y;
    m_State.viewport[2] = width;
    m_State.viewport[3] = height;
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
        return;
    // Direct3D refuses a viewport reaching outside the render target; the part inside is
    // what could be drawn anyway.
    int targetWidth, targetHeight;
    if (const RenderTextureD3D* target = GetActiveRenderTextureD3D9())
    {
        targetWidth = target->width;
        targetHeight = target->height;
    }
    else
    {
        targetWidth = static_cast<int>(GetD3D9PresentParameters().BackBufferWidth);
        targetHeight = static_cast<int>(GetD3D9PresentParameters().BackBufferHeight);
    }
    // Worked out in 64 bits so that x + width cannot overflow. On a target 1920 wide, x = -10 with
    // width 100 gives left 0, right 90 and a width of 90. Bounding right from below by left turns
    // a negative width into an empty viewport.
    const std::int64_t left = std::clamp<std::int64_t>(x, 0, targetWidth);
    const std::int64_t top = std::clamp<std::int64_t>(y, 0, targetHeight);
    const std::int64_t right = std::clamp<std::int64_t>(static_cast<std::int64_t>(x) + width, left, targetWidth);
    const std::int64_t bottom = std::clamp<std::int64_t>(static_cast<std::int64_t>(y) + height, top, targetHeight);
    const D3DVIEWPORT9 viewport = {static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(right - left),
                                   static_cast<DWORD>(bottom - top), 0.0f, 1.0f};
    device->SetViewport(&viewport);
}

void GfxDeviceD3D9::GetViewport(int viewport[4]) const
{
    std::copy(std::begin(m_State.viewport), std::end(m_State.viewport), viewport);
}

void GfxDeviceD3D9::SetScissorEnabled(bool enabled)
{
    // Without scissor support nothing is sent or recorded. SetScissorRect does record its
    // rectangle then, so GetScissorRect still returns it.
    if (!HasRasterCap(D3DPRASTERCAPS_SCISSORTEST))
        return;
    const int value = enabled ? 1 : 0;
    if (value == m_State.scissorEnabled)
        return;
    m_State.scissorEnabled = value;
    SetRenderStateIfLive(D3DRS_SCISSORTESTENABLE, static_cast<DWORD>(value));
}

void GfxDeviceD3D9::SetScissorRect(int x, int y, int width, int height)
{
    m_State.scissor[0] = x;
    m_State.scissor[1] = y;
    m_State.scissor[2] = width;
    m_State.scissor[3] = height;
    if (!HasRasterCap(D3DPRASTERCAPS_SCISSORTEST))
        return;
    if (IDirect3DDevice9* device = LiveDevice())
    {
        // The far corner saturates rather than wrapping past the 32-bit range.
        auto corner = [](int start, int size) {
            return static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(start) + std::max(size, 0),
                                                                    0x7FFFFFFF));
        };
        const RECT rect = {x, y, corner(x, width), corner(y, height)};
        device->SetScissorRect(&rect);
    }
}

void GfxDeviceD3D9::GetScissorRect(int rect[4]) const
{
    std::copy(std::begin(m_State.scissor), std::end(m_State.scissor), rect);
}

void GfxDeviceD3D9::SetTexture(int unit, int textureID, int dimension, bool keepUnitRecord)
{
    (void)dimension;
    if (unit < 0 || unit >= kMaxSupportedTextureUnits)
        return;
    if (!keepUnitRecord)
        ClearTextureUnitRecord(unit);
    // Done before the duplicate test, since DisableTextureUnit may have lowered the count for a
    // lower unit while this texture stayed bound.
    if (unit + 1 > m_Key.GetUnitCount())
        m_Key.SetUnitCount(unit + 1);
    if (textureID == m_State.unitTextures[unit])
        return;
    IDirect3DDevice9* device = LiveDevice();
    // Returns before the record is written, so the same texture is bound by a later call once the
    // device is back.
    if (device == nullptr)
        return;
    m_Textures.SetTexture(*device, unit, textureID, &m_State.samplers);
    m_State.unitTextures[unit] = textureID;
}

void GfxDeviceD3D9::DisableTextureUnit(int unit)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnits)
        return;
    // Lowers the count to this unit, which takes the units above it out of the fixed-function
    // set-up as well; a later SetTexture on one of them raises it again.
    if (m_Key.GetUnitCount() > unit)
        m_Key.SetUnitCount(unit);
    // 0 means known to be unbound. After a cache reset the record is -1 and the null texture does
    // go out.
    if (m_State.unitTextures[unit] == 0)
        return;
    if (IDirect3DDevice9* device = LiveDevice())
        device->SetTexture(unit, nullptr);
    m_State.unitTextures[unit] = 0;
    ClearTextureUnitRecord(unit);
}

void GfxDeviceD3D9::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                     bool hasMipMaps)
{
    m_Textures.SetTextureParams(textureID, dimension, filter, wrap, anisoLevel, hasMipMaps);
}

void GfxDeviceD3D9::SetTextureBias(int unit, float bias)
{
    // The bias belongs to the sampler of the unit and not to the texture, so it is recorded by
    // unit and stays when another texture is bound.
    if (!gGraphicsCaps.hasMipLevelBias || unit < 0 || unit >= kMaxSupportedTextureUnits ||
        bias == m_State.unitBiases[unit])
        return;
    m_State.unitBiases[unit] = bias;
    if (IDirect3DDevice9* device = LiveDevice())
        device->SetSamplerState(unit, D3DSAMP_MIPMAPLODBIAS, FloatBits(bias));
}

void GfxDeviceD3D9::SetTextureBorderColor(int textureID, int, const float color[4])
{
    if (!gGraphicsCaps.hasBorderColor)
        return;
    m_Textures.SetTextureBorderColor(textureID, ColorRGBAf{color[0], color[1], color[2], color[3]});
}

D3D9TextureTransformBoard GfxDeviceD3D9::TextureTransformBoard() const
{
    D3D9TextureTransformBoard board;
    board.hasVertexShader20 = gGraphicsCaps.d3dHasVertexShader20;
    board.hasCubeMap = gGraphicsCaps.hasCubeMap;
    board.hasProjectedTextures = gGraphicsCaps.hasProjectedTextures;
    board.atiTextureMatrixWorkaround = gGraphicsCaps.d3dATITextureMatrixWorkaround;
    board.nvTextureMatrixWorkaround = gGraphicsCaps.d3dNVTextureMatrixWorkaround;
    // Read from the device's own capability bits, while the entries above come from the engine's
    // capability record.
    board.hasSphereMapTexGen = (gD3D9Caps.VertexProcessingCaps & D3DVTXPCAPS_TEXGEN_SPHEREMAP) != 0;
    board.mixedVertexProcessing = IsD3D9MixedVertexProcessing();
    return board;
}

void GfxDeviceD3D9::SetTextureTransform(int unit, int dimension, int texGen, bool identity,
                                        const Matrix4x4f& textureMatrix, int key, const float scaleOffset[4])
{
    SetBuiltinVectorParam(key, scaleOffset);
    // Bit 2 of the requests belongs to texture transforms and bit 1 to vertex programs, so each
    // side can withdraw its own without losing the other's. BeforeDrawCall asks for software
    // processing while either is set.
    m_State.softwareRequests &= ~2;
    if (SetD3D9TextureTransform(m_Key, m_FixedState, unit, dimension, texGen, identity, textureMatrix,
                                m_State.vertexProgram > 0, TextureTransformBoard()))
        m_State.softwareRequests |= 2;
}

bool GfxDeviceD3D9::HasTexGen(int unit) const
{
    // The generated sources are numbered from the sphere map upwards, after the two UV sets.
    return m_Key.GetTexCoordSource(unit) >= kTexSourceSphereMap;
}

void GfxDeviceD3D9::SetGpuPrograms(int vertexKind, int vertexProgram, int fragmentKind, int fragmentProgram)
{
    IDirect3DDevice9* device = LiveDevice();
    // The vertex and fragment halves are independent. Each compares with its recorded program, so
    // setting the same pair again binds nothing.
    if (vertexKind == kGpuProgramNone)
    {
        if (m_State.vertexProgram > 0)
        {
            if (device != nullptr)
                device->SetVertexShader(nullptr);
            m_State.vertexProgram = 0;
            ClearTextureUnitRecords();
        }
        // The registers belonged to the old program. Left in place, UploadBuiltinParams would go
        // on writing constants for a program no longer bound.
        m_Builtins.ResetRegisters();
        m_State.softwareRequests &= ~1;
    }
    else if (vertexProgram != m_State.vertexProgram)
    {
        if (device != nullptr)
            device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(FindD3D9Shader(vertexProgram)));
        // The generated fixed-function shader is bound again by the next fixed-function draw.
        m_PathCache.vertexShader = nullptr;
        m_State.vertexProgram = vertexProgram;
        ClearTextureUnitRecords();
        // A mixed device runs vertex programs in software; the bit is withdrawn when the kind
        // returns to none.
        if (IsD3D9MixedVertexProcessing())
            m_State.softwareRequests |= 1;
    }
    if (fragmentKind == kGpuProgramNone)
    {
        // A combiner shader bound before stays bound, and its identifier with it, so that
        // applying the same combiner again sends nothing.
        if (m_State.fragmentProgram > 0 && device != nullptr)
        {
            device->SetPixelShader(nullptr);
            m_State.pixelShaderNull = true;
            m_State.combinerShader = 0;
        }
        else if (m_State.fragmentProgram > 0)
            m_State.combinerShader = 0;
        m_State.fragmentProgram = 0;
    }
    else if (fragmentProgram != m_State.fragmentProgram)
    {
        if (device != nullptr)
        {
            device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(FindD3D9Shader(fragmentProgram)));
            m_State.pixelShaderNull = false;
        }
        m_State.fragmentProgram = fragmentProgram;
        // The program has replaced any combiner shader, so the next combiner has to bind its own
        // again.
        m_State.combinerShader = 0;
    }
    // Queued parameters name registers of the previous programs. Those for the new programs have
    // to be queued after this call and before the draw.
    builtInVectorParamCount = 0;
}

bool GfxDeviceD3D9::IsShaderActive(int stage) const
{
    if (stage == kGpuProgramStageVertex)
        return m_State.vertexProgram > 0;
    if (stage == kGpuProgramStageFragment)
        return m_State.fragmentProgram > 0;
    return false;
}

void GfxDeviceD3D9::EnableLight(int light)
{
    if (light < 0 || light >= kMaxSupportedVertexLights)
        return;
    // A light that is on already keeps its record, so that the light set-up can skip
    // uploading the same light again for every object it lights.
    if (m_State.lightEnabled[light] == 1)
        return;
    // A light coming on from off or unknown loses its record, so the light set-up cannot take old
    // data for the current one.
    ClearLightRecord(light);
    m_State.lightEnabled[light] = 1;
    m_FixedState.lightsEnabled |= 1u << light;
}

void GfxDeviceD3D9::DisableLight(int light)
{
    if (light < 0 || light >= kMaxSupportedVertexLights)
        return;
    if (m_State.lightEnabled[light] == 0)
        return;
    ClearLightRecord(light);
    m_State.lightEnabled[light] = 0;
    m_FixedState.lightsEnabled &= ~(1u << light);
    // The first four lights have built-in vectors for vertex programs. UploadBuiltinParams skips
    // lights that are off, so without these zeros a program would go on reading their last values.
    if (light < 4)
        std::fill(std::begin(m_Builtins.vectorValues[light]), std::end(m_Builtins.vectorValues[light]), 0.0f);
}

void GfxDeviceD3D9::SetLight(int light, const LightData& data, bool keepLightRecord)
{
    if (light < 0 || light >= kMaxSupportedVertexLights)
        return;
    if (!keepLightRecord)
        ClearLightRecord(light);
    LightData& slot = m_FixedState.lights[light];
    slot = data;
    const Matrix4x4f& view = m_State.viewMatrix;
    // A directional light brings its direction in position. It is rotated into spotDirection,
    // where both the fixed-function path and UploadBuiltinParams look for it, and position is
    // zeroed.
    if (data.type == kLightDirectional)
    {
        RotateVector(view, data.position, slot.spotDirection);
        std::fill(std::begin(slot.position), std::end(slot.position), 0.0f);
    }
    else
    {
        // The translation applies to the position but not to the direction. Both use the view
        // recorded by SetModelviewMatrix, so a light set before the view would land in the wrong
        // space.
        TransformPoint(view, data.position, slot.position);
        RotateVector(view, data.spotDirection, slot.spotDirection);
    }
}

void GfxDeviceD3D9::SetAmbient(const float color[4])
{
    const ColorRGBAf value = {color[0], color[1], color[2], color[3]};
    if (value == m_FixedState.ambient)
        return;
    m_FixedState.ambient = value;
    auto clamp01 = [](float channel) { return std::isfinite(channel) ? std::clamp(channel, 0.0f, 1.0f) : 0.0f; };
    // Two forms are kept: the fixed-function ambient state takes the clamped colour, while vertex
    // programs receive the colour as it was given.
    m_FixedState.ambientClamped = {clamp01(value.r), clamp01(value.g), clamp01(value.b), clamp01(value.a)};
}

void GfxDeviceD3D9::EnableFog(int fogMode, float start, float end, float density, const float color[4])
{
    if (fogMode < kFogLinear || fogMode > kFogExp2)
        return;
    // The mode goes out ahead of the switch, so fog does not come on in the old mode. DisableFog
    // sets fogMode to 0 and leaves fogTableMode, which is why the two are recorded apart.
    if (fogMode != m_State.fogMode)
    {
        m_State.fogMode = fogMode;
        // Switching fog back on in the mode it had sends only the switch.
        if (m_State.fogTableMode != fogMode)
        {
            m_State.fogTableMode = fogMode;
            SetRenderStateIfLive(D3DRS_FOGTABLEMODE, kFogModes[fogMode]);
        }
        SetRenderStateIfLive(D3DRS_FOGENABLE, 1);
    }
    if (start != m_State.fogStart)
    {
        m_State.fogStart = start;
        SetRenderStateIfLive(D3DRS_FOGSTART, FloatBits(start));
    }
    if (end != m_State.fogEnd)
    {
        m_State.fogEnd = end;
        SetRenderStateIfLive(D3DRS_FOGEND, FloatBits(end));
    }
    if (density != m_State.fogDensity)
    {
        m_State.fogDensity = density;
        SetRenderStateIfLive(D3DRS_FOGDENSITY, FloatBits(density));
    }
    const ColorRGBAf fogColor = {color[0], color[1], color[2], color[3]};
    if (!(fogColor == m_State.fogColor))
    {
        m_State.fogColor = fogColor;
        SetRenderStateIfLive(D3DRS_FOGCOLOR, ColorToD3DColor(fogColor));
    }
}

void GfxDeviceD3D9::DisableFog()
{
    // After a reset of the cache (-1) the device may still have fog on.
    if (m_State.fogMode == 0)
        return;
    // Start, end, density and colour keep their records, so switching fog on again with the same
    // values sends none of them.
    m_State.fogMode = 0;
    SetRenderStateIfLive(D3DRS_FOGENABLE, 0);
}

void GfxDeviceD3D9::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 7)
    {
        ErrorStringAtLine("Invalid unit for texcoord", 1937);
        return;
    }
    // Fills the pending immediate-mode vertex. Three components are kept, which is why immediate
    // draws use their texture matrices without the column move that buffer draws need.
    m_CurrentVertex.texCoords[unit][0] = x;
    m_CurrentVertex.texCoords[unit][1] = y;
    m_CurrentVertex.texCoords[unit][2] = z;
}

VBO* GfxDeviceD3D9::CreateVBO()
{
    return new D3D9VBO(*this);
}

DynamicVBO& GfxDeviceD3D9::GetDynamicVBO()
{
    // Made on first use and again after ReleaseDeviceResources dropped it, so callers must not
    // keep the reference across a device reset.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = std::make_unique<D3D9DynamicVBO>(*this);
    return *m_DynamicVBO;
}

IDirect3DVertexDeclaration9* GfxDeviceD3D9::GetVertexDeclaration(std::uint32_t channelMask)
{
    IDirect3DDevice9* device = ::GetD3DDevice();
    return device != nullptr ? m_Declarations.GetD3D9VertexDeclarationForChannels(*device, channelMask) : nullptr;
}

void GfxDeviceD3D9::PrepareBufferDraw(const ChannelAssigns& channels, std::uint32_t channelMask)
{
    // The key has to match the buffer before BeforeDrawCall reads it. With a vertex program bound
    // the key's coordinate sources do not matter and are left alone.
    if (m_State.vertexProgram <= 0)
        UpdateFixedFunctionKeyForDraw(m_Key, channels, channelMask, gGraphicsCaps.maxTexCoords);
    BeforeDrawCall(false);
}

void GfxDeviceD3D9::BeforeDrawCall(bool immediateMode)
{
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
        return;
    // Vertex shader 2.0 boards run fixed-function passes through generated shaders, except
    // for immediate-mode vertices, which Direct3D's own fixed-function states serve.
    const bool shaderPath = gGraphicsCaps.d3dHasVertexShader20 && !immediateMode;
    const bool vertexProgramBound = m_State.vertexProgram > 0;
    if (shaderPath)
        ApplyFixedFunctionVertexShader(*device, m_Key, m_FixedState, m_PathCache, m_VertexConstants,
                                       vertexProgramBound);
    else
        ApplyD3D9FixedFunctionState(*device, m_Key, m_FixedState, m_PathCache, vertexProgramBound, immediateMode);
    // After the fixed-function set-up and before the queued parameters, so a queued parameter wins
    // where both write the same register.
    UploadBuiltinParams(*device);
    if (IsD3D9MixedVertexProcessing())
    {
        // The switch exists only on mixed devices. It goes out when the wish differs from the
        // record, not for each draw.
        const bool wanted = m_State.softwareRequests != 0;
        if (wanted != m_State.softwareVertexProcessing)
        {
            device->SetSoftwareVertexProcessing(wanted ? 1 : 0);
            m_State.softwareVertexProcessing = wanted;
        }
    }
    // The count is bounded because it indexes a fixed array. The queue is not emptied here, so
    // later draws with the same programs go through it again and the constant caches filter out
    // repeats.
    const int queued = std::clamp<int>(builtInVectorParamCount, 0, kMaxBuiltinVectorParams);
    for (int i = 0; i < queued; ++i)
    {
        const BuiltinVectorParam& param = builtInVectorParams[i];
        if (param.programKind == kGpuProgramVertexD3D9 && !m_VertexConstants.SetVector(param.slot, param.value))
            device->SetVertexShaderConstantF(static_cast<UINT>(param.slot), param.value, 1);
        else if (param.programKind == kGpuProgramPixelD3D9 && !m_PixelConstants.SetVector(param.slot, param.value))
            device->SetPixelShaderConstantF(static_cast<UINT>(param.slot), param.value, 1);
    }
}

void GfxDeviceD3D9::UploadBuiltinParams(IDirect3DDevice9& device)
{
    // Refreshes the light vectors from the view-space lights on each draw, even if no register
    // reads them; the loops further down decide what is uploaded.
    for (int light = 0; light < 4; ++light)
    {
        if ((m_FixedState.lightsEnabled & (1u << light)) == 0)
            continue;
        const LightData& data = m_FixedState.lights[light];
        float* diffuse = m_Builtins.vectorValues[D3D9BuiltinParams::kVectorLightDiffuse0 + light];
        float* position = m_Builtins.vectorValues[D3D9BuiltinParams::kVectorLightPosition0 + light];
        float* attenuation = m_Builtins.vectorValues[D3D9BuiltinParams::kVectorLightAttenuation0 + light];
        diffuse[0] = data.color.r, diffuse[1] = data.color.g, diffuse[2] = data.color.b, diffuse[3] = data.color.a;
        if (data.type == kLightDirectional)
        {
            // Programs expect a vector towards the light, the opposite of the way it shines. w = 0
            // marks a direction and w = 1 below a position, so a program can use one formula for
            // both.
            for (int c = 0; c < 3; ++c)
                position[c] = -data.spotDirection[c];
            position[3] = 0.0f;
        }
        else
        {
            std::copy(data.position, data.position + 3, position);
            position[3] = 1.0f;
        }
        // Laid out as constant, linear and quadratic factor: a quadratic factor of 0.25 gives 1 /
        // (1 + 0.25 d²), so half the brightness at distance 2.
        attenuation[0] = 1.0f, attenuation[1] = 0.0f, attenuation[2] = data.quadraticAttenuation;
        attenuation[3] = 0.0f;
    }
    const ColorRGBAf& ambient = m_FixedState.ambient;
    float* ambientValue = m_Builtins.vectorValues[D3D9BuiltinParams::kVectorAmbient];
    ambientValue[0] = ambient.r, ambientValue[1] = ambient.g, ambientValue[2] = ambient.b, ambientValue[3] = ambient.a;

    for (int index = 0; index < D3D9BuiltinParams::kMatrices; ++index)
    {
        // A negative register means that the bound program does not read this matrix.
        const int reg = m_Builtins.matrixRegisters[index];
        if (reg < 0)
            continue;
        Matrix4x4f matrix;
        switch (index)
        {
            case D3D9BuiltinParams::kMatrixMVP:
                // The engine's data is column-major while a program takes the dot product of each
                // register with the position, so the transposed matrix puts one row into each
                // register.
                MultiplyMatrices4x4(matrix, m_FixedState.GetProjectionTimesFlip(), m_FixedState.modelview);
                matrix.Transpose();
                break;
            case D3D9BuiltinParams::kMatrixModelview:
                matrix = m_FixedState.modelview;
                matrix.Transpose();
                break;
            case D3D9BuiltinParams::kMatrixProjection:
                matrix = m_FixedState.projection;
                matrix.Transpose();
                break;
            // Sent without transposing: its registers then hold the columns, which are the rows of
            // the transposed modelview.
            case D3D9BuiltinParams::kMatrixTransposeModelview: matrix = m_FixedState.modelview; break;
            case D3D9BuiltinParams::kMatrixInverseTransposeModelview:
                // The same holds here: the plain inverse, not transposed, arrives in the registers
                // as the rows of the inverse transpose, as normals need.
                InvertMatrix4x4Full(m_FixedState.modelview, matrix);
                break;
            default:
                // The remaining indices are the texture matrices, so they have to stay the last
                // group in the enumeration. The matrix is the stored one, with its translation
                // moved if the unit is two-component.
                matrix = m_FixedState.textureMatrices[index - D3D9BuiltinParams::kMatrixTexture0];
                matrix.Transpose();
                break;
        }
        // Matrices go straight to the device, so the cache has to forget these four registers.
        // Otherwise a later vector equal to its old record would be skipped and the matrix row
        // left in place.
        m_VertexConstants.Invalidate(reg, 4);
        device.SetVertexShaderConstantF(static_cast<UINT>(reg), matrix.m_Data, 4);
    }
    for (int index = 0; index < D3D9BuiltinParams::kVectors; ++index)
    {
        const int reg = m_Builtins.vectorRegisters[index];
        if (reg >= 0 && !m_VertexConstants.SetVector(reg, m_Builtins.vectorValues[index]))
            device.SetVertexShaderConstantF(static_cast<UINT>(reg), m_Builtins.vectorValues[index], 1);
    }
}

D3D9UploadTarget GfxDeviceD3D9::UploadTarget()
{
    D3D9UploadTarget target;
    // Taken without the lost test, so uploads are handed on while the device is lost; the callers
    // have already checked that a device exists.
    target.device = ::GetD3DDevice();
    target.screenAndRenderTextureBytes = static_cast<std::int64_t>(screenSurface.bytes) + renderTextureBytes;
    return target;
}

void GfxDeviceD3D9::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                                    TextureFormat format, int mipCount, bool, int baseMipLevel)
{
    if (::GetD3DDevice() == nullptr)
        return;
    m_Textures.UploadTexture2D(UploadTarget(), textureID, dimension, data, width, height, format, mipCount,
                               baseMipLevel);
}

void GfxDeviceD3D9::UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y,
                                           int width, int height, TextureFormat format)
{
    if (::GetD3DDevice() == nullptr)
        return;
    m_Textures.UploadTextureSubData(UploadTarget(), textureID, data, mipLevel, x, y, width, height, format);
}

void GfxDeviceD3D9::UploadTextureCube(int textureID, const std::uint8_t* data, int faceDataSize, int size,
                                      TextureFormat format, int mipCount, bool)
{
    if (::GetD3DDevice() == nullptr)
        return;
    m_Textures.UploadTextureCube(UploadTarget(), textureID, data, faceDataSize, size, format, mipCount);
}

void GfxDeviceD3D9::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                    TextureFormat format, int mipCount, bool)
{
    if (::GetD3DDevice() == nullptr)
        return;
    m_Textures.UploadTexture3D(UploadTarget(), textureID, data, width, height, depth, format, mipCount);
}

void GfxDeviceD3D9::DeleteTexture(int textureID)
{
    // Unbound before the deletion, so neither the device nor the unit records still name the
    // texture when it goes.
    UnbindTextureEverywhere(textureID);
    for (int unit = 0; unit < kMaxSupportedTextureUnits; ++unit)
    {
        if (m_State.unitTextures[unit] == textureID)
        {
            m_State.unitTextures[unit] = -1;
            m_State.unitBiases[unit] = 1000000.0f;
        }
    }
    m_Textures.DeleteTexture(textureID);
}

void GfxDeviceD3D9::UnbindTextureEverywhere(int textureID)
{
    IDirect3DDevice9* device = LiveDevice();
    for (int unit = 0; unit < kMaxSupportedTextureUnits; ++unit)
    {
        if (m_State.unitTextures[unit] != textureID)
            continue;
        if (device != nullptr)
            device->SetTexture(unit, nullptr);
        // Recorded even while the device is lost, so that a new texture with the same identifier
        // is not taken for one already bound.
        m_State.unitTextures[unit] = 0;
        ClearTextureUnitRecord(unit);
    }
}

RenderTextureHandle GfxDeviceD3D9::CreateRenderTexture(int textureID, int width, int height, int depthFormat,
                                                       bool isPowerOfTwo, bool isCubemap, bool mipMap,
                                                       int colorFormat, int& bytes)
{
    // Set first so that the size reads 0 on both failure paths.
    bytes = 0;
    IDirect3DDevice9* device = ::GetD3DDevice();
    if (device == nullptr)
        return nullptr;
    std::int64_t size = 0;
    RenderTextureD3D* record = NewRenderTextureD3D9(*device, textureID, width, height, depthFormat, isPowerOfTwo,
                                                    isCubemap, mipMap, colorFormat, m_Textures, size);
    if (record == nullptr)
        return nullptr;
    bytes = static_cast<int>(size);
    // Counted into the running total that UploadTarget passes on, and taken off again by
    // DestroyRenderTexture.
    renderTextureBytes += bytes;
    return reinterpret_cast<RenderTextureHandle>(record);
}

void GfxDeviceD3D9::DestroyRenderTexture(RenderTextureHandle& handle, int bytes)
{
    if (handle == nullptr)
        return;
    RenderTextureD3D* record = reinterpret_cast<RenderTextureD3D*>(handle);
    DeleteRenderTextureD3D9(record, m_Textures);
    // Nulling the caller's handle makes a second call harmless. bytes has to be the size
    // CreateRenderTexture returned, or the total drifts.
    handle = nullptr;
    renderTextureBytes -= bytes;
}

int GfxDeviceD3D9::EstimateRenderTextureSize(int width, int height, int depthFormat, bool isCubemap, bool mipMap,
                                             int colorFormat)
{
    const std::int64_t bytes =
        EstimateRenderTextureSizeD3D9(width, height, depthFormat, isCubemap, mipMap, colorFormat);
    // Capped at the largest int, so a huge target reads as huge and not as negative.
    return static_cast<int>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
}

void GfxDeviceD3D9::SetActiveRenderTexture(RenderTextureHandle handle, int cubeFace)
{
    // Makes the light set-up upload lights again after the switch of target instead of relying on
    // data recorded before it.
    ClearLightRecords();
    if (::GetD3DDevice() == nullptr)
        return;
    SetRenderTargetD3D9(reinterpret_cast<RenderTextureD3D*>(handle), cubeFace);
}

RenderTextureHandle GfxDeviceD3D9::GetActiveRenderTexture() const
{
    return reinterpret_cast<RenderTextureHandle>(GetActiveRenderTextureD3D9());
}

int GfxDeviceD3D9::GetActiveRenderTextureFace() const
{
    return GetActiveRenderTextureFaceD3D9();
}

void GfxDeviceD3D9::BeginFrame()
{
    IDirect3DDevice9* device = ::GetD3DDevice();
    if (device == nullptr)
        return;
    if (IsD3D9DeviceLost())
    {
        // While lost there are three outcomes: the device may now be reset, it is still
        // unavailable and the frame is skipped, or it works again without a reset.
        const HRESULT hr = device->TestCooperativeLevel();
        if (hr == D3DERR_DEVICENOTRESET)
        {
            // Direct3D refuses a reset while resources in its default pool exist, so these
            // buffers, the queries and the render textures go first.
            ReleaseDeviceResources();
            if (gReleaseRenderTextures != nullptr)
                gReleaseRenderTextures();
            if (ResetD3D9Device())
            {
                // Cleared before InvalidateState, because LiveDevice returns null while the flag
                // is up and the device half of the reset would be skipped.
                SetD3D9DeviceLost(false);
                InvalidateState();
            }
            // Leaves without a scene even after a successful reset, so this frame draws nothing
            // and EndFrame sees no scene to close; the next BeginFrame starts normally.
            return;
        }
        if (FAILED(hr))
            return;
        AcquireD3D9BackBufferSurfaces();
        SetD3D9DeviceLost(false);
        ResetRenderStateCache();
    }
    device->BeginScene();
    SetD3D9InScene(true);
}

void GfxDeviceD3D9::EndFrame()
{
    IDirect3DDevice9* device = LiveDevice();
    // Matches BeginFrame leaving early: without an open scene there is nothing to end and no query
    // to issue.
    if (device == nullptr || !IsD3D9InScene())
        return;
    device->EndScene();
    SetD3D9InScene(false);
    // A negative limit turns the throttling off, and the constructor starts with -1.
    if (maxQueuedFrames < 0)
        return;
    IssueFrameQuery();
    // The query just issued counts too. A limit of 1 waits for this very frame, and a limit of 2
    // lets one stay outstanding. With 0 the loop drains the queue, which is why it also tests for
    // empty.
    while (!m_FrameQueries.empty() && static_cast<int>(m_FrameQueries.size()) >= maxQueuedFrames)
        WaitOldestFrameQuery();
}

void GfxDeviceD3D9::IssueFrameQuery()
{
    IDirect3DQuery9* query = nullptr;
    // A failure just leaves this frame without a marker, so the throttling is looser for a moment
    // and rendering goes on.
    if (FAILED(::GetD3DDevice()->CreateQuery(D3DQUERYTYPE_EVENT, &query)) || query == nullptr)
        return;
    if (FAILED(query->Issue(D3DISSUE_END)))
    {
        query->Release();
        return;
    }
    m_FrameQueries.push_back(query);
}

void GfxDeviceD3D9::WaitOldestFrameQuery()
{
    IDirect3DQuery9* query = m_FrameQueries.front();
    // Taken off the queue before the wait; the queue must not be empty on entry.
    m_FrameQueries.pop_front();
    BOOL done = 0;
    // S_FALSE alone means still pending, so an error such as a lost device ends the wait as well.
    // The flush pushes the queued commands out, without which the event might not be reached; the
    // sleep keeps the wait from using a whole core.
    while (query->GetData(&done, sizeof(done), D3DGETDATA_FLUSH) == S_FALSE)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    query->Release();
}

void GfxDeviceD3D9::ReleaseFrameQueries()
{
    for (IDirect3DQuery9* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
}

void GfxDeviceD3D9::PresentFrame()
{
    IDirect3DDevice9* device = LiveDevice();
    if (device == nullptr)
        return;
    const HRESULT hr = device->Present(nullptr, nullptr, nullptr, nullptr);
    // Only raises the flag; the recovery happens in the next BeginFrame, and until then LiveDevice
    // keeps setters away from the device.
    if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
        SetD3D9DeviceLost(true);
}

void GfxDeviceD3D9::ReleaseDeviceResources()
{
    // The dynamic buffer object is destroyed and made again on demand, while m_DynamicVBOs stays
    // and gives up its vertex buffers only.
    m_DynamicVBO.reset();
    ReleaseFrameQueries();
    m_DynamicVBOs.ReleaseVertexBuffers();
}

void ReleaseD3D9DeviceResources()
{
    // Does nothing before a device is created or after it is destroyed, so callers need not check.
    if (gD3D9Device != nullptr)
        gD3D9Device->ReleaseDeviceResources();
}

void SetD3D9ReleaseRenderTexturesFunction(D3D9ReleaseRenderTexturesFunction function)
{
    // May be null: BeginFrame then skips the render textures when it prepares a reset.
    gReleaseRenderTextures = function;
}

GfxDevice* CreateGfxDeviceD3D9(bool forceReference)
{
    const D3DDEVTYPE type = forceReference ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
    // Has to succeed first, as the capability query needs the Direct3D object it creates. The
    // capabilities are filled in before the device object is built, and its destructor shuts
    // Direct3D down again.
    if (!InitializeD3D9(type))
        return nullptr;
    InitD3D9Caps(gGraphicsCaps, gD3D9Caps, *GetD3D9Object(), type, GetD3D9DefaultAdapterFormat());
    return new GfxDeviceD3D9();
}

// The creator registry takes functions without arguments, so the choice of device type is fixed in
// one wrapper for each kind.
GfxDevice* CreateGfxDeviceD3D9Hardware()
{
    return CreateGfxDeviceD3D9(false);
}

GfxDevice* CreateGfxDeviceD3D9Reference()
{
    return CreateGfxDeviceD3D9(true);
}

// Has to run before a Direct3D 9 device is asked for by kind. The program factory is registered
// along with the creators, so programs for this renderer can be made once it is chosen.
void RegisterGfxDeviceD3D9Creator()
{
    RegisterGfxDeviceCreator(kGfxDeviceKindD3D9, CreateGfxDeviceD3D9Hardware);
    RegisterGfxDeviceCreator(kGfxDeviceKindD3D9Reference, CreateGfxDeviceD3D9Reference);
    RegisterGpuProgramFactory(kGfxRendererD3D9, CreateGpuProgramD3D9);
}
