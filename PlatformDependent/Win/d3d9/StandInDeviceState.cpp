// The stand-in device's pipeline state: render, stage and transform states, lights and
// material, shaders and their constants, clears, draws from memory, surface copies and
// event queries. Each setter is counted, validated as the debug runtime does, and counted
// again as unchanged when it sends what the device already holds.

#include "PlatformDependent/Win/d3d9/StandInDevice.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceOutput.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "PlatformDependent/Win/d3d9/StandInTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Fills a target with the clear colour: fixed-point formats take its bytes, floating-point
// ones (R32F, A16B16G16R16F) its channels as fractions of 255, as Direct3D converts it.
void ClearTarget(StandInSurface& target, const RECT& rect, D3DCOLOR color)
{
    // Fixed-point targets hand the rectangle on as it is; the floating-point path below has to
    // clip and write pixel by pixel itself.
    if (IsReferenceFixedPointFormat(target.GetDescription().Format))
    {
        FillStandInSurface(target, rect, color);
        return;
    }
    // D3DCOLOR packs alpha, red, green, blue from the top byte down, while the channels go out as
    // red, green, blue, alpha. 0x80FF0000 becomes 1, 0, 0 and 128/255, about 0.502.
    const float channels[4] = {static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                               static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f};
    const D3DSURFACE_DESC& desc = target.GetDescription();
    // The rectangle is clipped to the surface here because it comes from the viewport, which
    // SetViewport compares only with the target bound at the time of that call.
    const std::int32_t right = std::min<std::int32_t>(rect.right, static_cast<std::int32_t>(desc.Width));
    const std::int32_t bottom = std::min<std::int32_t>(rect.bottom, static_cast<std::int32_t>(desc.Height));
    // The mask 0xF in the loop writes all four channels, so a clear does not depend on
    // D3DRS_COLORWRITEENABLE. Right and bottom are exclusive, and an empty or inverted rectangle
    // writes nothing.
    ReferenceSurface surface = ReferenceSurfaceOf(target);
    for (std::int32_t y = std::max<std::int32_t>(rect.top, 0); y < bottom; ++y)
        for (std::int32_t x = std::max<std::int32_t>(rect.left, 0); x < right; ++x)
            WriteReferenceTarget(surface, static_cast<int>(x), static_cast<int>(y), channels, 0xF);
}

// Render-state numbers of Direct3D 9, as ranges [first, last].
constexpr DWORD kRenderStateRanges[][2] = {{7, 9},     {14, 16},   {19, 20},   {22, 29},   {34, 38},
                                           {48, 48},   {52, 60},   {128, 137}, {139, 143}, {145, 148},
                                           {151, 152}, {154, 163}, {165, 168}, {170, 176}, {178, 195},
                                           {198, 209}};

// Names the states that take only 0 or 1. IsRenderStateValue asks this first, so a state listed
// here does not reach its switch, and a state in neither place takes any value.
bool IsBooleanRenderState(DWORD state)
{
    switch (state)
    {
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_SPECULARENABLE:
        case D3DRS_LIGHTING:
        case D3DRS_COLORVERTEX:
        case D3DRS_LOCALVIEWER:
        case D3DRS_NORMALIZENORMALS:
        case D3DRS_SCISSORTESTENABLE:
            return true;
        default:
            return false;
    }
}

// Whether the value lies inside the enumeration the render state takes.
bool IsRenderStateValue(DWORD state, DWORD value)
{
    if (IsBooleanRenderState(state))
        return value <= 1;
    switch (state)
    {
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            // Blend factors, comparison functions and cull modes are enumerations that start at 1,
            // so they need a lower bound and a zero is refused.
            return value >= D3DBLEND_ZERO && value <= D3DBLEND_INVBLENDFACTOR;
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
            return value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS;
        case D3DRS_CULLMODE:
            return value >= D3DCULL_NONE && value <= D3DCULL_CCW;
        case D3DRS_FOGTABLEMODE:
            // Fog modes and material sources start at 0, and the value is unsigned, so an upper
            // bound is enough for them.
            return value <= D3DFOG_LINEAR;
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE:
            return value <= D3DMCS_COLOR2;
        case D3DRS_ALPHAREF:
            return value <= 255;
        case D3DRS_COLORWRITEENABLE:
            // One bit for each of the red, green, blue and alpha channels; any higher bit is
            // refused.
            return value <= 0xF;
        default:
            // The remaining states carry masks, colours, float bits and the like, and are stored
            // unchecked.
            return true;
    }
}

bool IsTransformState(DWORD state)
{
    // World matrices start at 256, so 256 to 511 are world matrices 0 to 255. The numbers between
    // the texture transforms and 256 are refused.
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= D3DTS_WORLD && state < 512);
}

// "view", "projection", "texture N" or "world N", for the record of unchanged calls.
std::string TransformStateName(DWORD state)
{
    if (state == D3DTS_VIEW)
        return "view";
    if (state == D3DTS_PROJECTION)
        return "projection";
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return "texture " + std::to_string(state - D3DTS_TEXTURE0);
    // Whatever is left counts as a world matrix, so the state must have passed IsTransformState
    // first: 257 gives "world 1", while a number below D3DTS_WORLD would wrap in the unsigned
    // subtraction.
    return "world " + std::to_string(state - D3DTS_WORLD);
}

// The stage state numbers have gaps, so the valid ones are tested as three ranges and a single
// value. SetTextureStageState depends on this before it uses the number as an index into
// m_StageStates.
bool IsStageState(DWORD type)
{
    return (type >= D3DTSS_COLOROP && type <= D3DTSS_TEXCOORDINDEX) ||
           (type >= D3DTSS_BUMPENVLSCALE && type <= D3DTSS_TEXTURETRANSFORMFLAGS) ||
           (type >= D3DTSS_COLORARG0 && type <= D3DTSS_RESULTARG) || type == D3DTSS_CONSTANT;
}

// Checks the operations, the coordinate index and the transform flags. Other types, such as the
// colour arguments, pass with any value, so the type itself has to be checked by IsStageState.
bool IsStageStateValue(D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    switch (type)
    {
        case D3DTSS_COLOROP:
        case D3DTSS_ALPHAOP:
            return value >= D3DTOP_DISABLE && value <= D3DTOP_LERP;
        case D3DTSS_TEXCOORDINDEX:
            // The low word picks one of eight coordinate sets and the high word the way
            // coordinates are generated. 0x00020001 is set 1 with mode 2 and passes; 0x00000008
            // names a ninth set and fails.
            return (value & 0xFFFF) < 8 && (value >> 16) <= (D3DTSS_TCI_SPHEREMAP >> 16);
        case D3DTSS_TEXTURETRANSFORMFLAGS:
            // The projected flag may accompany any count, so it is masked off before the
            // comparison: 0x103 leaves 3 and passes, 0x105 leaves 5 and fails.
            return (value & ~static_cast<DWORD>(D3DTTFF_PROJECTED)) <= D3DTTFF_COUNT4;
        default:
            return true;
    }
}

// The formats CreateRenderTarget accepts. Depth and compressed formats are absent, so they cannot
// become a colour target there. A format added here also has to work in both paths of ClearTarget.
bool IsColorSurfaceFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_R32F ||
           format == D3DFMT_A16B16G16R16F;
}

// The value of a transform that was not set. GetTransform returns it in place of a map entry, so
// clearing the map is enough to reset the transforms.
D3DMATRIX IdentityMatrix()
{
    D3DMATRIX matrix = {};
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

// Refuses NaN and both infinities in a run of consecutive floats. A count of zero gives true.
bool FloatsFinite(const float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// The stand-in's event query: done after the polls the recorder asked for.
class StandInQuery final : public IDirect3DQuery9
{
public:
    // The creation reported here is paired with the destruction reported in Release, both for the
    // default pool. The two have to name the same pool for the device's bookkeeping to balance.
    explicit StandInQuery(StandInDevice& device) : m_Device(device) { device.ObjectCreated(D3DPOOL_DEFAULT); }
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override
    {
        if (--m_RefCount != 0)
            return m_RefCount;
        StandInDevice& device = m_Device;
        // The device is told first because it receives the pointer to this object; after the
        // delete no member may be touched, which is why the device sits in a local reference.
        device.ObjectDestroyed(this, D3DPOOL_DEFAULT);
        delete this;
        return 0;
    }
    HRESULT Issue(DWORD flags) override
    {
        m_Device.GetRecorder().CountCall("IDirect3DQuery9::Issue");
        // An event query has no beginning, so only the end of the interval can be issued.
        if (flags != D3DISSUE_END)
        {
            m_Device.GetRecorder().ValidationError("IDirect3DQuery9::Issue of an event query with flags 0x%x", flags);
            return D3DERR_INVALIDCALL;
        }
        // Each accepted Issue restarts the countdown, even if the previous one has not run out.
        // With queryPendingPolls at 2, two GetData calls answer S_FALSE and the third S_OK.
        m_Pending = m_Device.GetRecorder().queryPendingPolls;
        return D3D_OK;
    }
    HRESULT GetData(void* data, DWORD size, DWORD flags) override
    {
        m_Device.GetRecorder().CountCall("IDirect3DQuery9::GetData");
        // Data and size must be given together or left out together; leaving both out only asks
        // for the status. A given buffer has to hold a BOOL, and the flush flag is the only one
        // accepted.
        if ((data == nullptr) != (size == 0) || (data != nullptr && size < sizeof(BOOL)) || (flags & ~D3DGETDATA_FLUSH))
        {
            m_Device.GetRecorder().ValidationError("IDirect3DQuery9::GetData of %u bytes, flags 0x%x", size, flags);
            return D3DERR_INVALIDCALL;
        }
        if (m_Pending > 0)
        {
            // Every valid poll counts, with or without a buffer or the flush flag. A query that
            // was not issued has nothing pending and reports done at once.
            --m_Pending;
            return S_FALSE;
        }
        if (data != nullptr)
        {
            const BOOL done = 1;
            // Only the size of a BOOL is written, however large the buffer is, and copying bytes
            // asks no alignment of the caller's pointer.
            std::memcpy(data, &done, sizeof(done));
        }
        return S_OK;
    }
    int GetPendingPolls() const { return m_Pending; }

private:
    // Being private, the destructor leaves Release as the way for callers to end a query, and
    // rules out one on the stack.
    ~StandInQuery() override = default;
    StandInDevice& m_Device;
    // The first reference belongs to whoever receives the query from CreateQuery.
    UINT m_RefCount = 1;
    int m_Pending = 0;
};
} // namespace

// Both ends of a range count: 7, 8 and 9 pass, 10 does not. SetRenderState indexes m_RenderStates
// with a number that passed here, so the array must reach at least 209, the last number in the
// table.
bool IsD3D9RenderState(DWORD state)
{
    for (const auto& range : kRenderStateRanges)
    {
        if (state >= range[0] && state <= range[1])
            return true;
    }
    return false;
}

// Brings the pipeline back to its starting state by writing the members directly, so the recorder
// counts nothing. m_Parameters and m_Viewport have to be up to date beforehand, since the depth
// test and the scissor rectangle derive from them. Shader constants, textures, sampler states and
// bound surfaces are left as they are.
void StandInDevice::SetPipelineDefaults()
{
    std::fill(std::begin(m_RenderStates), std::end(m_RenderStates), 0);
    // Render states are DWORDs, and those that mean a float hold its bits: 1.0 is stored as
    // 0x3F800000, not as 1.
    auto floatBits = [](float value) {
        DWORD bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    };
    // The depth test starts enabled only when the device was asked to make its own depth surface.
    m_RenderStates[D3DRS_ZENABLE] = m_Parameters.EnableAutoDepthStencil ? 1 : 0;
    m_RenderStates[D3DRS_FILLMODE] = 3;
    m_RenderStates[D3DRS_SHADEMODE] = 2;
    m_RenderStates[D3DRS_ZWRITEENABLE] = 1;
    m_RenderStates[D3DRS_LASTPIXEL] = 1;
    m_RenderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_RenderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_RenderStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_RenderStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_RenderStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_RenderStates[D3DRS_FOGEND] = floatBits(1.0f);
    m_RenderStates[D3DRS_FOGDENSITY] = floatBits(1.0f);
    m_RenderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    m_RenderStates[D3DRS_LIGHTING] = 1;
    m_RenderStates[D3DRS_COLORVERTEX] = 1;
    m_RenderStates[D3DRS_LOCALVIEWER] = 1;
    m_RenderStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_RenderStates[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_RenderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    m_RenderStates[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    m_RenderStates[D3DRS_STENCILFAIL] = m_RenderStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    m_RenderStates[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_RenderStates[D3DRS_CCW_STENCILFAIL] = m_RenderStates[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    m_RenderStates[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_RenderStates[D3DRS_STENCILFUNC] = m_RenderStates[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    m_RenderStates[D3DRS_STENCILMASK] = m_RenderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    m_RenderStates[D3DRS_BLENDOP] = m_RenderStates[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    m_RenderStates[D3DRS_POINTSIZE] = m_RenderStates[D3DRS_POINTSIZE_MIN] = floatBits(1.0f);
    m_RenderStates[D3DRS_POINTSIZE_MAX] = floatBits(64.0f);
    m_RenderStates[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    m_RenderStates[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    m_Transforms.clear();
    m_Material = {};
    // Both maps are cleared together, because ExecuteDraw and LightEnable expect an enabled light
    // to have an entry in m_Lights.
    m_Lights.clear();
    m_LightsEnabled.clear();
    for (int stage = 0; stage < kStages; ++stage)
    {
        std::fill(std::begin(m_StageStates[stage]), std::end(m_StageStates[stage]), 0);
        // Only stage 0 starts active, modulating its texture with the current colour; the others
        // are disabled until a caller sets their operations.
        m_StageStates[stage][D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m_StageStates[stage][D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m_StageStates[stage][D3DTSS_COLORARG1] = m_StageStates[stage][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_StageStates[stage][D3DTSS_COLORARG2] = m_StageStates[stage][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the coordinate set of its own number, so stage 3 reads set 3.
        m_StageStates[stage][D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
        m_StageStates[stage][D3DTSS_COLORARG0] = m_StageStates[stage][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        m_StageStates[stage][D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // Clearing the pointers releases nothing, because the shader setters take no reference.
    m_VertexShader = nullptr;
    m_PixelShader = nullptr;
    m_SoftwareVertexProcessing = false;
    // Covers the viewport's width and height from the origin. With a viewport of 640 by 480 the
    // rectangle is (0, 0, 640, 480).
    m_ScissorRect = {0, 0, static_cast<std::int32_t>(m_Viewport.Width), static_cast<std::int32_t>(m_Viewport.Height)};
}

// Looks the matrix up without adding an entry and returns a copy, so a caller may keep it while
// the transforms change.
D3DMATRIX StandInDevice::GetTransform(D3DTRANSFORMSTATETYPE state) const
{
    const auto found = m_Transforms.find(state);
    return found != m_Transforms.end() ? found->second : IdentityMatrix();
}

// Null means that the index has no light yet. Otherwise the pointer leads into m_Lights and no
// longer holds once SetPipelineDefaults clears the map.
const D3DLIGHT9* StandInDevice::GetLight(DWORD index) const
{
    const auto found = m_Lights.find(index);
    return found != m_Lights.end() ? &found->second : nullptr;
}

// An index without an entry counts as disabled, so a light that was not mentioned before needs no
// special case in LightEnable.
bool StandInDevice::IsLightEnabled(DWORD index) const
{
    const auto found = m_LightsEnabled.find(index);
    return found != m_LightsEnabled.end() && found->second;
}

// D3DPS_VERSION keeps the major version above the minor one, so a plain comparison orders
// versions, and testing the highest first lets the first match win. The result limits
// SetPixelShaderConstantF and is the count ExecuteDraw passes on, so m_PixelConstantsF has to hold
// as many as 224 registers.
UINT StandInDevice::PixelConstantRegisters() const
{
    if (m_Caps.PixelShaderVersion >= D3DPS_VERSION(3, 0))
        return 224;
    if (m_Caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
        return 32;
    return 8;
}

HRESULT StandInDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    m_Recorder.CountCall("SetRenderState");
    // The state number has to pass before it is used as an index below. A refused call leaves the
    // old value in place.
    if (!IsD3D9RenderState(state) || !IsRenderStateValue(state, value))
    {
        m_Recorder.ValidationError("SetRenderState %u to %u", state, value);
        return D3DERR_INVALIDCALL;
    }
    // Compared before the store, or each call would look unchanged. A repeated value is still a
    // success; only the record notes it.
    if (m_RenderStates[state] == value)
        m_Recorder.CountUnchanged("SetRenderState", StateNumberText(state));
    m_RenderStates[state] = value;
    return D3D_OK;
}

HRESULT StandInDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    m_Recorder.CountCall("SetTransform");
    if (matrix == nullptr || !IsTransformState(state))
    {
        m_Recorder.ValidationError("SetTransform %u", state);
        return D3DERR_INVALIDCALL;
    }
    // A transform that was not set compares as identity, so a first call that sends identity
    // counts as unchanged. The comparison is by bytes, so 0.0 and -0.0 differ.
    const D3DMATRIX current = GetTransform(state);
    if (std::memcmp(&current, matrix, sizeof(D3DMATRIX)) == 0)
        m_Recorder.CountUnchanged("SetTransform", TransformStateName(state));
    m_Transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT StandInDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    m_Recorder.CountCall("SetViewport");
    const StandInSurface* target = m_RenderTarget;
    // The sums are made in 64 bits so that they cannot wrap: an X of 0xFFFFFFFF and a width of 2
    // would give 1 in 32 bits and seem to fit. Without a render target there is no size to compare
    // with, and only a missing viewport counts as outside.
    const bool outside =
        viewport == nullptr || (target != nullptr && (static_cast<std::uint64_t>(viewport->X) + viewport->Width >
                                                          target->GetDescription().Width ||
                                                      static_cast<std::uint64_t>(viewport->Y) + viewport->Height >
                                                          target->GetDescription().Height));
    // A missing viewport is already outside, so the fields are not read for it. Negating the whole
    // condition also refuses NaN depths, which fail every comparison.
    if (outside || !(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
    {
        if (viewport == nullptr)
            m_Recorder.ValidationError("SetViewport without a viewport");
        else
            m_Recorder.ValidationError("SetViewport (%u, %u, %u, %u) outside the render target", viewport->X,
                                       viewport->Y, viewport->Width, viewport->Height);
        return D3DERR_INVALIDCALL;
    }
    if (std::memcmp(&m_Viewport, viewport, sizeof(D3DVIEWPORT9)) == 0)
        m_Recorder.CountUnchanged("SetViewport");
    m_Viewport = *viewport;
    return D3D_OK;
}

HRESULT StandInDevice::SetScissorRect(const RECT* rect)
{
    m_Recorder.CountCall("SetScissorRect");
    // An empty rectangle is allowed, since only left beyond right or top beyond bottom is refused.
    // The rectangle is not compared with the render target.
    if (rect == nullptr || rect->left > rect->right || rect->top > rect->bottom)
    {
        m_Recorder.ValidationError("SetScissorRect with an inverted rectangle");
        return D3DERR_INVALIDCALL;
    }
    if (std::memcmp(&m_ScissorRect, rect, sizeof(RECT)) == 0)
        m_Recorder.CountUnchanged("SetScissorRect");
    m_ScissorRect = *rect;
    return D3D_OK;
}

HRESULT StandInDevice::SetMaterial(const D3DMATERIAL9* material)
{
    m_Recorder.CountCall("SetMaterial");
    // Direct3D takes any colours and power; only a missing material is refused.
    if (material == nullptr)
    {
        m_Recorder.ValidationError("SetMaterial without a material");
        return D3DERR_INVALIDCALL;
    }
    // The defaults leave the material all zero, so sending a zeroed material right after them
    // counts as unchanged.
    if (std::memcmp(&m_Material, material, sizeof(D3DMATERIAL9)) == 0)
        m_Recorder.CountUnchanged("SetMaterial");
    m_Material = *material;
    return D3D_OK;
}

HRESULT StandInDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    m_Recorder.CountCall("SetLight");
    // The first test that fails names the problem, and the missing light comes first because the
    // later tests read the structure. The finite test takes everything after Type as one run of
    // floats: 104 bytes less 4 for the type makes 25 values. Directional lights skip the range,
    // point lights skip the direction, and only spot lights have their angles checked.
    const char* problem = nullptr;
    if (light == nullptr)
        problem = "no light";
    else if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        problem = "a type outside the enumeration";
    else if (!FloatsFinite(&light->Diffuse.r, (sizeof(D3DLIGHT9) - sizeof(D3DLIGHTTYPE)) / sizeof(float)))
        problem = "a non-finite value";
    else if (light->Type != D3DLIGHT_DIRECTIONAL && !(light->Range >= 0.0f && light->Range <= 1.8446743e19f))
        problem = "a range outside 0 to the square root of the largest float";
    else if (light->Type != D3DLIGHT_POINT &&
             light->Direction.x == 0.0f && light->Direction.y == 0.0f && light->Direction.z == 0.0f)
        problem = "no direction";
    else if (light->Type == D3DLIGHT_SPOT &&
             !(light->Theta >= 0.0f && light->Theta <= light->Phi && light->Phi <= 3.1415927f))
        problem = "spot angles outside 0 <= theta <= phi <= pi";
    if (problem != nullptr)
    {
        m_Recorder.ValidationError("SetLight %u with %s", index, problem);
        return D3DERR_INVALIDCALL;
    }
    // A light that does not exist yet has nothing to compare with, so the first SetLight of an
    // index is not counted as unchanged, whatever its values.
    const D3DLIGHT9* current = GetLight(index);
    if (current != nullptr && std::memcmp(current, light, sizeof(D3DLIGHT9)) == 0)
        m_Recorder.CountUnchanged("SetLight");
    // Storing a light does not switch it on; that is up to LightEnable, and an enabled light keeps
    // its state when its values are replaced.
    m_Lights[index] = *light;
    return D3D_OK;
}

HRESULT StandInDevice::LightEnable(DWORD index, BOOL enable)
{
    m_Recorder.CountCall("LightEnable");
    const bool on = enable != 0;
    // Returning here lets a light that is already on be enabled again at the limit, and means that
    // the count below does not include this light.
    if (on == IsLightEnabled(index))
    {
        m_Recorder.CountUnchanged("LightEnable");
        return D3D_OK;
    }
    if (on)
    {
        DWORD enabled = 0;
        // Lights switched off keep an entry that holds false, so the entries are counted by value,
        // not by the size of the map. With a limit of 8 and eight lights on, enabling a ninth is
        // refused.
        for (const auto& entry : m_LightsEnabled)
            enabled += entry.second ? 1 : 0;
        if (enabled >= m_Caps.MaxActiveLights)
        {
            m_Recorder.ValidationError("LightEnable %u beyond the %u active lights", index, m_Caps.MaxActiveLights);
            return D3DERR_INVALIDCALL;
        }
        // Enabling a light never set gives Direct3D's default white directional light.
        if (GetLight(index) == nullptr)
        {
            // The light is stored, not just assumed, because ExecuteDraw walks m_Lights and would
            // otherwise miss an enabled index that has no values.
            D3DLIGHT9 light = {};
            light.Type = D3DLIGHT_DIRECTIONAL;
            light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
            light.Direction = {0.0f, 0.0f, 1.0f};
            m_Lights[index] = light;
        }
    }
    m_LightsEnabled[index] = on;
    return D3D_OK;
}

HRESULT StandInDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    m_Recorder.CountCall("SetTextureStageState");
    // The stage has to fit both the array and the capabilities; stage 0 stays usable even when the
    // capabilities report no blend stages. The type is tested before its value, and both before
    // the arrays are indexed.
    if (stage >= static_cast<DWORD>(kStages) || stage >= std::max<DWORD>(m_Caps.MaxTextureBlendStages, 1) ||
        !IsStageState(type) || !IsStageStateValue(type, value))
    {
        m_Recorder.ValidationError("SetTextureStageState %u, state %u, value 0x%x", stage, type, value);
        return D3DERR_INVALIDCALL;
    }
    if (m_StageStates[stage][type] == value)
        m_Recorder.CountUnchanged("SetTextureStageState", StateNumberText(type));
    m_StageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT StandInDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    m_Recorder.CountCall("SetVertexShader");
    if (shader == m_VertexShader)
        m_Recorder.CountUnchanged("SetVertexShader");
    m_VertexShader = shader;
    return D3D_OK;
}

HRESULT StandInDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    m_Recorder.CountCall("SetPixelShader");
    if (shader == m_PixelShader)
        m_Recorder.CountUnchanged("SetPixelShader");
    // The same terms hold as for the vertex shader: no reference taken, and null leaves the draw
    // without a pixel program.
    m_PixelShader = shader;
    return D3D_OK;
}

namespace
{
// Stores count registers of four values from start, counting the call as unchanged when
// every register already held its value; false (and a validation error) when the range
// leaves the registers.
template <class T>
bool StoreConstants(StandInRecorder& recorder, const char* method, T (*registers)[4], UINT available, UINT start,
                    const T* data, UINT count)
{
    // The end of the range is computed in 64 bits, so a huge start cannot wrap around to a small
    // sum. With 256 registers, start 254 and count 2 fits, while count 3 ends at 257 and is
    // refused. Nothing is stored from a range that fits only in part.
    if (data == nullptr || static_cast<std::uint64_t>(start) + count > available)
    {
        recorder.ValidationError("%s of registers %u to %u beyond the %u there are", method, start,
                                 start + count - 1, available);
        return false;
    }
    // The registers lie next to each other, so one comparison spans the range. A single differing
    // register makes the whole call a change.
    const bool same = std::memcmp(registers[start], data, sizeof(T) * 4 * count) == 0;
    if (same)
    {
        // The text names the range for the record: start 4 with count 1 gives "c4", with count 4
        // "c4-c7". Two ten-digit numbers still fit into 32 characters.
        char registersText[32];
        if (count == 1)
            std::snprintf(registersText, sizeof(registersText), "c%u", start);
        else
            std::snprintf(registersText, sizeof(registersText), "c%u-c%u", start, start + count - 1);
        recorder.CountUnchanged(method, registersText);
    }
    std::memcpy(registers[start], data, sizeof(T) * 4 * count);
    return true;
}
} // namespace

HRESULT StandInDevice::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount)
{
    m_Recorder.CountCall("SetVertexShaderConstantF");
    // The capabilities may promise more registers than the array has, or fewer; the smaller number
    // is the limit.
    const UINT available = std::min<UINT>(m_Caps.MaxVertexShaderConst, kVertexConstants);
    if (!StoreConstants(m_Recorder, "SetVertexShaderConstantF", m_VertexConstantsF, available, startRegister, data,
                        vector4fCount))
        return D3DERR_INVALIDCALL;
    // Reached only after the values were stored, so a refused call marks nothing. Start 10 with
    // count 4 marks registers 10 to 13.
    std::fill(m_VertexConstantsSet.begin() + startRegister, m_VertexConstantsSet.begin() + startRegister + vector4fCount,
              true);
    return D3D_OK;
}

HRESULT StandInDevice::SetVertexShaderConstantI(UINT startRegister, const int* data, UINT vector4iCount)
{
    m_Recorder.CountCall("SetVertexShaderConstantI");
    // The limit of 16 is the count ExecuteDraw passes for the integer constants, so the two have
    // to change together. Unlike the float setter, this one marks nothing in m_VertexConstantsSet.
    return StoreConstants(m_Recorder, "SetVertexShaderConstantI", m_VertexConstantsI, 16, startRegister, data,
                          vector4iCount)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

HRESULT StandInDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount)
{
    m_Recorder.CountCall("SetPixelShaderConstantF");
    // The limit follows the pixel shader version of the capabilities: with version 2.0, register
    // 31 is the last one accepted.
    return StoreConstants(m_Recorder, "SetPixelShaderConstantF", m_PixelConstantsF, PixelConstantRegisters(),
                          startRegister, data, vector4fCount)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

HRESULT StandInDevice::SetSoftwareVertexProcessing(BOOL software)
{
    m_Recorder.CountCall("SetSoftwareVertexProcessing");
    // Only a device created with mixed vertex processing can switch; on others the call is refused
    // even when it asks for the current mode.
    if ((m_BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) == 0)
    {
        m_Recorder.ValidationError("SetSoftwareVertexProcessing on a device without mixed vertex processing");
        return D3DERR_INVALIDCALL;
    }
    // BOOL may hold any non-zero number for true, so it is reduced to a bool before the
    // comparison; 1 and 2 are the same setting.
    if ((software != 0) == m_SoftwareVertexProcessing)
        m_Recorder.CountUnchanged("SetSoftwareVertexProcessing");
    m_SoftwareVertexProcessing = software != 0;
    return D3D_OK;
}

HRESULT StandInDevice::Clear(DWORD rectCount, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    m_Recorder.CountCall("Clear");
    // The order matters: the test for a missing depth surface comes before the one that reads its
    // format. The depth value is checked only when depth is cleared, in a negated form that
    // refuses NaN too. All tests run before the first write, so a refused clear leaves every
    // surface untouched.
    const char* problem = nullptr;
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
        problem = "flags outside D3DCLEAR";
    else if ((rectCount == 0) != (rects == nullptr))
        problem = "a rectangle count that does not match the rectangles";
    else if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && m_BoundDepth == nullptr)
        problem = "depth or stencil without a depth surface";
    else if ((flags & D3DCLEAR_STENCIL) != 0 && m_BoundDepth->GetDescription().Format != D3DFMT_D24S8 &&
             m_BoundDepth->GetDescription().Format != D3DFMT_D24X4S4 &&
             m_BoundDepth->GetDescription().Format != D3DFMT_D15S1)
        problem = "stencil on a depth surface without stencil";
    else if ((flags & D3DCLEAR_ZBUFFER) != 0 && !(z >= 0.0f && z <= 1.0f))
        problem = "a depth outside 0 to 1";
    else if ((flags & D3DCLEAR_TARGET) != 0 && m_RenderTarget == nullptr)
        problem = "no render target";
    if (problem != nullptr)
    {
        m_Recorder.ValidationError("Clear with %s", problem);
        return D3DERR_INVALIDCALL;
    }
    // Turns the viewport's origin and size into a rectangle with exclusive right and bottom edges:
    // (10, 20) with 100 by 50 becomes (10, 20, 110, 70).
    RECT area = {static_cast<std::int32_t>(m_Viewport.X), static_cast<std::int32_t>(m_Viewport.Y),
                 static_cast<std::int32_t>(m_Viewport.X + m_Viewport.Width),
                 static_cast<std::int32_t>(m_Viewport.Y + m_Viewport.Height)};
    // The scissor rectangle narrows the area only while its test is on. The area (10, 20, 110, 70)
    // and a scissor of (50, 0, 200, 60) leave (50, 20, 110, 60).
    if (m_RenderStates[D3DRS_SCISSORTESTENABLE] != 0)
    {
        area.left = std::max(area.left, m_ScissorRect.left);
        area.top = std::max(area.top, m_ScissorRect.top);
        area.right = std::min(area.right, m_ScissorRect.right);
        area.bottom = std::min(area.bottom, m_ScissorRect.bottom);
    }
    // Clears the flagged parts of one rectangle. Depth and stencil share a surface but are written
    // separately, so clearing one alone goes through its own call. The pointers are used unchecked
    // because the tests above tied each flag to a bound surface.
    auto fill = [&](const RECT& part) {
        if ((flags & D3DCLEAR_TARGET) != 0)
            ClearTarget(*m_RenderTarget, part, color);
        if ((flags & D3DCLEAR_ZBUFFER) != 0)
        {
            ReferenceSurface depth = ReferenceSurfaceOf(*m_BoundDepth);
            ClearReferenceDepth(depth, part, z);
        }
        if ((flags & D3DCLEAR_STENCIL) != 0)
        {
            ReferenceSurface depth = ReferenceSurfaceOf(*m_BoundDepth);
            ClearReferenceStencil(depth, part, stencil);
        }
    };
    if (rectCount == 0)
    {
        fill(area);
    }
    else
    {
        // Only the rectangles (x1, y1, x2, y2, as RECT lays them out), inside the area.
        const RECT* rectangles = static_cast<const RECT*>(rects);
        for (DWORD i = 0; i < rectCount; ++i)
        {
            // With an area of (0, 0, 100, 100), the rectangle (90, 90, 120, 120) is cut to (90,
            // 90, 100, 100). One that starts at 150 gets a left edge beyond its right edge and is
            // skipped by the next test.
            const RECT part = {std::max(area.left, rectangles[i].left), std::max(area.top, rectangles[i].top),
                               std::min(area.right, rectangles[i].right), std::min(area.bottom, rectangles[i].bottom)};
            if (part.left < part.right && part.top < part.bottom)
                fill(part);
        }
    }
    return D3D_OK;
}

// The checks shared by the two draws from memory. The first failure is recorded under the caller's
// method name and ends the test, so the caller only has to return its error.
bool StandInDevice::ValidateUserPointerDraw(const char* method, D3DPRIMITIVETYPE type, const void* vertices,
                                            UINT stride)
{
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
    {
        m_Recorder.ValidationError("%s with primitive type %u", method, type);
        return false;
    }
    if (m_Declaration == nullptr)
    {
        m_Recorder.ValidationError("%s without a vertex declaration", method);
        return false;
    }
    if (vertices == nullptr)
    {
        m_Recorder.ValidationError("%s without vertex data", method);
        return false;
    }
    // The stride may exceed what the declaration reads from stream 0, which leaves unused bytes
    // between vertices, but may not fall short of it. With 24 declared bytes a stride of 32 passes
    // and 20 fails.
    const UINT declared = m_Declaration->GetStreamSize(0);
    if (stride < declared || stride > m_Caps.MaxStreamStride)
    {
        m_Recorder.ValidationError("%s with stride %u against the declaration's %u bytes", method, stride, declared);
        return false;
    }
    return true;
}

HRESULT StandInDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    const char* method = "DrawPrimitiveUP";
    m_Recorder.CountCall(method);
    // The shader inputs are looked at only once the basic checks have passed, by which time a
    // vertex declaration is known to be bound.
    if (!ValidateUserPointerDraw(method, type, vertices, stride) || !ValidateShaderInputs(method))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || primitiveCount > m_Caps.MaxPrimitiveCount)
    {
        m_Recorder.ValidationError("%s of %u primitives", method, primitiveCount);
        return D3DERR_INVALIDCALL;
    }
    // The stride stands in as that of stream 0 while the draw is recorded; the end of the method
    // sets it back to zero.
    m_StreamStride = stride;
    RecordDraw(type, false, 0, 0, VerticesForPrimitives(type, primitiveCount), 0, primitiveCount);
    if (m_Recorder.recordDraws)
    {
        m_Recorder.draws.back().userPointer = true;
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(vertices);
        // The record keeps its own copy, because the caller's memory need only last for the call.
        // Six vertices with a stride of 32 make 192 bytes.
        m_Recorder.draws.back().vertices.assign(bytes, bytes + VerticesForPrimitives(type, primitiveCount) * stride);
    }
    // The rasteriser works directly on the caller's vertices, within the byte count given to it,
    // whether or not the draw was recorded.
    ReferencePrimitives primitives;
    primitives.type = type;
    primitives.count = primitiveCount;
    ExecuteDraw(primitives, static_cast<const std::uint8_t*>(vertices),
                static_cast<std::size_t>(VerticesForPrimitives(type, primitiveCount)) * stride, stride);
    // Direct3D unbinds stream 0 after a draw from memory.
    m_Stream = nullptr;
    m_StreamOffset = m_StreamStride = 0;
    return D3D_OK;
}

HRESULT StandInDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                              UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                              const void* vertices, UINT stride)
{
    const char* method = "DrawIndexedPrimitiveUP";
    m_Recorder.CountCall(method);
    if (!ValidateUserPointerDraw(method, type, vertices, stride) || !ValidateShaderInputs(method))
        return D3DERR_INVALIDCALL;
    // The index format is settled before any index is read, since it decides how wide the elements
    // are.
    if (indices == nullptr || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) || primitiveCount == 0 ||
        primitiveCount > m_Caps.MaxPrimitiveCount)
    {
        m_Recorder.ValidationError("%s of %u primitives with index format %u", method, primitiveCount, indexFormat);
        return D3DERR_INVALIDCALL;
    }
    const UINT indexCount = VerticesForPrimitives(type, primitiveCount);
    std::vector<std::uint16_t> read;
    for (UINT i = 0; i < indexCount; ++i)
    {
        const std::uint32_t index = indexFormat == D3DFMT_INDEX32 ? static_cast<const std::uint32_t*>(indices)[i]
                                                                  : static_cast<const std::uint16_t*>(indices)[i];
        // Every index is checked before any state changes, so a refused draw keeps the bound
        // stream and indices. The sum is made in 64 bits against wrapping. A minimum of 4 with 10
        // vertices allows 4 to 13, which also keeps the vertices read within the size passed to
        // ExecuteDraw.
        if (index < minVertexIndex || index >= static_cast<std::uint64_t>(minVertexIndex) + vertexCount)
        {
            m_Recorder.ValidationError("%s index %u outside the stated range %u to %u", method, index, minVertexIndex,
                                       minVertexIndex + vertexCount - 1);
            return D3DERR_INVALIDCALL;
        }
        read.push_back(static_cast<std::uint16_t>(index));
    }
    m_StreamStride = stride;
    if (m_Recorder.recordDraws)
    {
        // The bound index buffer has no part in this draw, so it is taken away while RecordDraw
        // runs and put back after. The record is then marked as indexed by hand and given the
        // indices from memory.
        StandInIndexBuffer* indexBuffer = m_Indices;
        m_Indices = nullptr;
        RecordDraw(type, false, 0, minVertexIndex, vertexCount, 0, primitiveCount);
        m_Indices = indexBuffer;
        StandInDrawRecord& record = m_Recorder.draws.back();
        record.indexed = true;
        record.userPointer = true;
        record.indices = std::move(read);
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(vertices);
        // The copy starts at vertex 0, not at the minimum index, so the recorded indices fit
        // without shifting. A minimum of 4, 10 vertices and a stride of 32 give 14 * 32 = 448
        // bytes.
        record.vertices.assign(bytes, bytes + (static_cast<std::size_t>(minVertexIndex) + vertexCount) * stride);
    }
    ReferencePrimitives primitives;
    primitives.type = type;
    primitives.count = primitiveCount;
    // The rasteriser gets the caller's indices in their own width, not the list gathered above,
    // which has been moved into the record when draws are recorded.
    primitives.indices = indices;
    primitives.indices32 = indexFormat == D3DFMT_INDEX32;
    ExecuteDraw(primitives, static_cast<const std::uint8_t*>(vertices),
                (static_cast<std::size_t>(minVertexIndex) + vertexCount) * stride, stride);
    // Direct3D unbinds stream 0 and the indices after a draw from memory.
    m_Stream = nullptr;
    m_StreamOffset = m_StreamStride = 0;
    m_Indices = nullptr;
    return D3D_OK;
}

HRESULT StandInDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** outSurface)
{
    m_Recorder.CountCall("GetRenderTarget");
    if (outSurface == nullptr || index >= m_Caps.NumSimultaneousRTs)
    {
        m_Recorder.ValidationError("GetRenderTarget %u", index);
        return D3DERR_INVALIDCALL;
    }
    *outSurface = m_RenderTarget;
    // The output is already null at this point, so a caller that ignores the result does not keep
    // an old pointer.
    if (m_RenderTarget == nullptr)
        return D3DERR_NOTFOUND;
    // The caller receives a reference of its own and has to release it.
    m_RenderTarget->AddRef();
    return D3D_OK;
}

HRESULT StandInDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD quality, BOOL lockable, IDirect3DSurface9** outSurface,
                                          void* sharedHandle)
{
    m_Recorder.CountCall("CreateRenderTarget");
    if (outSurface == nullptr)
        return D3DERR_INVALIDCALL;
    *outSurface = nullptr;
    // The output was cleared first, so every failure from here on leaves null in it. A lockable
    // target cannot be multisampled, and shared handles are refused.
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth || height > m_Caps.MaxTextureHeight ||
        !IsColorSurfaceFormat(format) || multiSample > D3DMULTISAMPLE_16_SAMPLES || sharedHandle != nullptr ||
        (lockable != 0 && multiSample != D3DMULTISAMPLE_NONE))
    {
        m_Recorder.ValidationError("CreateRenderTarget of %u x %u, format %u, multisample %u", width, height, format,
                                   multiSample);
        return D3DERR_INVALIDCALL;
    }
    // A requested failure is considered only after the arguments have passed, so a wrong call is
    // still reported as wrong.
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    // The usage and pool set here are what GetRenderTargetData and StretchRect later test to
    // recognise a render target.
    const D3DSURFACE_DESC desc = {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample,
                                  quality, width, height};
    *outSurface = new StandInSurface(*this, desc, false, lockable != 0);
    return D3D_OK;
}

HRESULT StandInDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                   IDirect3DSurface9** outSurface, void* sharedHandle)
{
    m_Recorder.CountCall("CreateOffscreenPlainSurface");
    if (outSurface == nullptr)
        return D3DERR_INVALIDCALL;
    *outSurface = nullptr;
    // A size of zero bytes marks a format that cannot be created here. Of the pools up to scratch,
    // only the managed one is refused.
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth || height > m_Caps.MaxTextureHeight ||
        GetStandInFormatSize(format).bytes == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH ||
        sharedHandle != nullptr)
    {
        m_Recorder.ValidationError("CreateOffscreenPlainSurface of %u x %u, format %u, pool %u", width, height, format,
                                   pool);
        return D3DERR_INVALIDCALL;
    }
    if (m_Recorder.TakeCreationFailure())
        return E_OUTOFMEMORY;
    // The usage of 0 is how StretchRect tells a plain surface from other kinds of destination.
    // Only one made in system memory can receive GetRenderTargetData.
    const D3DSURFACE_DESC desc = {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    *outSurface = new StandInSurface(*this, desc, false);
    return D3D_OK;
}

HRESULT StandInDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    m_Recorder.CountCall("GetRenderTargetData");
    StandInSurface* source = static_cast<StandInSurface*>(renderTarget);
    StandInSurface* target = static_cast<StandInSurface*>(destination);
    const char* problem = nullptr;
    if (source == nullptr || target == nullptr)
        problem = "a missing surface";
    else if ((source->GetDescription().Usage & D3DUSAGE_RENDERTARGET) == 0 ||
             source->GetDescription().MultiSampleType != D3DMULTISAMPLE_NONE)
        problem = "a source that is no render target without multisampling";
    else if (target->GetDescription().Pool != D3DPOOL_SYSTEMMEM)
        problem = "a destination outside system memory";
    else if (source->GetDescription().Width != target->GetDescription().Width ||
             source->GetDescription().Height != target->GetDescription().Height ||
             source->GetDescription().Format != target->GetDescription().Format)
        problem = "surfaces of different sizes or formats";
    else if (target->IsLocked())
        problem = "a locked destination";
    if (problem != nullptr)
    {
        m_Recorder.ValidationError("GetRenderTargetData with %s", problem);
        return D3DERR_INVALIDCALL;
    }
    // Surfaces without memory are not an error: the copy is left out and the call still succeeds.
    if (source->GetBits() != nullptr && target->GetBits() != nullptr)
    {
        // The two pitches may differ, so rows are copied one at a time, each surface advancing by
        // its own pitch. The smaller one bounds the copy: with 1024 and 1000 bytes, 1000 are
        // copied.
        const UINT rowBytes = std::min(source->GetPitch(), target->GetPitch());
        for (UINT y = 0; y < source->GetDescription().Height; ++y)
            std::memcpy(target->GetBits() + static_cast<std::size_t>(y) * target->GetPitch(),
                        source->GetBits() + static_cast<std::size_t>(y) * source->GetPitch(), rowBytes);
    }
    return D3D_OK;
}

namespace
{
// Empty and inverted rectangles are refused too. Right and bottom are exclusive and may equal the
// surface's size. The casts to unsigned come last, once the earlier tests have shown both values
// to be positive.
bool RectInside(const RECT& rect, const D3DSURFACE_DESC& desc)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<UINT>(rect.right) <= desc.Width && static_cast<UINT>(rect.bottom) <= desc.Height;
}
} // namespace

HRESULT StandInDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                   const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    m_Recorder.CountCall("StretchRect");
    StandInSurface* from = static_cast<StandInSurface*>(source);
    StandInSurface* to = static_cast<StandInSurface*>(destination);
    // The tests for null come first because the others read the descriptions. The filter is only
    // validated; a linear one copies by point sampling as well.
    const char* problem = nullptr;
    RECT fromRect = {}, toRect = {};
    if (from == nullptr || to == nullptr)
        problem = "a missing surface";
    else if (from->GetDescription().Pool != D3DPOOL_DEFAULT || to->GetDescription().Pool != D3DPOOL_DEFAULT)
        problem = "a surface outside the default pool";
    else if ((to->GetDescription().Usage & D3DUSAGE_RENDERTARGET) == 0 && to->GetDescription().Usage != 0)
        problem = "a destination that is neither a render target nor a plain surface";
    else if (to->GetDescription().MultiSampleType != D3DMULTISAMPLE_NONE)
        problem = "a multisampled destination";
    else if (filter > D3DTEXF_LINEAR)
        problem = "a filter StretchRect does not take";
    else if (from == to)
        problem = "one surface as source and destination";
    else
    {
        const D3DSURFACE_DESC& fromDesc = from->GetDescription();
        const D3DSURFACE_DESC& toDesc = to->GetDescription();
        // A missing rectangle stands for the whole surface, on either side independently.
        fromRect = sourceRect != nullptr ? *sourceRect
                                         : RECT{0, 0, static_cast<std::int32_t>(fromDesc.Width),
                                                static_cast<std::int32_t>(fromDesc.Height)};
        toRect = destRect != nullptr ? *destRect
                                     : RECT{0, 0, static_cast<std::int32_t>(toDesc.Width),
                                            static_cast<std::int32_t>(toDesc.Height)};
        if (!RectInside(fromRect, fromDesc) || !RectInside(toRect, toDesc))
            problem = "a rectangle outside its surface";
    }
    if (problem != nullptr)
    {
        m_Recorder.ValidationError("StretchRect with %s", problem);
        return D3DERR_INVALIDCALL;
    }
    // Point sampling: each destination pixel takes the source pixel under its centre.
    const std::int64_t fromWidth = fromRect.right - fromRect.left, fromHeight = fromRect.bottom - fromRect.top;
    // RectInside refused empty rectangles, so these sizes are at least 1 and can be divided by.
    const std::int64_t toWidth = toRect.right - toRect.left, toHeight = toRect.bottom - toRect.top;
    for (std::int64_t y = 0; y < toHeight; ++y)
    {
        // This is (y + 0.5) * fromHeight / toHeight in whole numbers. Shrinking 4 rows to 2 takes
        // rows 1 and 3; growing 2 rows to 4 takes 0, 0, 1, 1. As 2 * y + 1 stays below 2 *
        // toHeight, the result stays inside the source rectangle.
        const std::int64_t sourceY = fromRect.top + (2 * y + 1) * fromHeight / (2 * toHeight);
        for (std::int64_t x = 0; x < toWidth; ++x)
        {
            // The same formula across. With equal widths it gives back x, so a copy without
            // scaling is exact in position.
            const std::int64_t sourceX = fromRect.left + (2 * x + 1) * fromWidth / (2 * toWidth);
            WriteStandInSurfacePixel(*to, static_cast<UINT>(toRect.left + x), static_cast<UINT>(toRect.top + y),
                                     ReadStandInSurfacePixel(*from, static_cast<UINT>(sourceX),
                                                             static_cast<UINT>(sourceY)));
        }
    }
    return D3D_OK;
}

HRESULT StandInDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** outQuery)
{
    m_Recorder.CountCall("CreateQuery");
    if (type != D3DQUERYTYPE_EVENT)
    {
        // Only event queries exist on the stand-in; with a null output this answers the
        // support check Direct3D offers.
        if (outQuery != nullptr)
            *outQuery = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    // An event query is supported, so the check without an output succeeds before a requested
    // creation failure is considered.
    if (outQuery == nullptr)
        return D3D_OK;
    *outQuery = nullptr;
    // As the output is already null, a caller that meets this failure holds no stale query.
    if (m_Recorder.TakeCreationFailure())
        return E_OUTOFMEMORY;
    *outQuery = new StandInQuery(*this);
    return D3D_OK;
}
