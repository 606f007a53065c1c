/*
 * Acts as a Direct3D 9 device in software: calls are counted, checked against the caps and the
 * bound objects, and then change plain member state. A draw checks that state, is recorded when
 * asked for, and goes to ExecuteDraw with pointers into the bound buffers; Present then shows the
 * back buffer in a window. Results queued in the recorder can make a call fail on purpose, and a
 * lost device stays lost until Reset rebuilds the swap chain. ObjectCreated and ObjectDestroyed
 * count the living objects, and a released device is freed only once that count is 0.
 */
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInShaders.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceVertexFetch.h"
#include "PlatformDependent/Win/WindowSurface.h"
#include "PlatformDependent/Win/d3d9/StandInResources.h"
#include "PlatformDependent/Win/d3d9/StandInTextures.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Read at the moment of release, so a change also reaches devices that already exist.
bool gReportAtRelease = false;
// The number of frames presented before one forced device loss; 0 or less turns it off. Present
// compares it for equality with its frame count, so a value below the frames already presented
// never fires.
int gLossAfterFrames = 0;

// Limit of the search for the end marker, which counts as an element here: at most 63 real
// elements and the marker.
constexpr UINT kMaxDeclarationElements = 64;
// A buffer creation with a usage bit outside this set is refused.
constexpr DWORD kKnownBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP |
                                     D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC;

bool IsBufferPool(D3DPOOL pool)
{
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM ||
           pool == D3DPOOL_SCRATCH;
}

bool IsPrimitiveType(D3DPRIMITIVETYPE type)
{
    // Relies on the six primitive types having consecutive numbers, 1 for point lists to 6 for
    // triangle fans.
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}
} // namespace

namespace
{
// The array is passed by reference so that its dimensions survive and the loop covers it whole.
// The state numbers index a row directly, so a row needs a slot for each number up to the highest
// state.
void SetSamplerDefaults(DWORD (&states)[StandInDevice::kSamplers][StandInDevice::kSamplerStates])
{
    for (auto& sampler : states)
    {
        // Zero is the starting value for the states not named below. The address modes, the
        // magnification and minification filters and the anisotropy need their own values, because
        // 0 is not legal for them in SetSamplerState.
        std::fill(std::begin(sampler), std::end(sampler), 0);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
}

// Counts the levels by halving the largest side, rounding down, until it is 1. For 256 x 64 x 1
// the sizes 256, 128, 64, 32, 16, 8, 4, 2, 1 give 9 levels; 5 x 5 x 1 gives 3 (5, 2, 1). A size of
// 0 gives 1, so the caller checks for zero itself.
UINT FullChainLength(UINT width, UINT height, UINT depth)
{
    UINT levels = 1;
    for (UINT size = std::max({width, height, depth}); size > 1; size /= 2)
        ++levels;
    return levels;
}
} // namespace

// A device without a swap chain: Present and GetBackBuffer are refused until a Reset creates one.
StandInDevice::StandInDevice(const D3DCAPS9& caps) : m_Caps(caps)
{
    SetSamplerDefaults(m_SamplerStates);
    SetPipelineDefaults();
}

StandInDevice::StandInDevice(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters, DWORD behaviorFlags)
    : m_Caps(caps), m_BehaviorFlags(behaviorFlags)
{
    SetSamplerDefaults(m_SamplerStates);
    CreateSwapChain(parameters);
    SetPipelineDefaults();
}

// Frees the device's own surfaces. Release has already let go of explicitly bound ones by the time
// it deletes the device.
StandInDevice::~StandInDevice()
{
    DestroySwapChain();
}

// Expects the old swap chain to be gone and no explicit surface to be bound: the pointers are
// overwritten without releasing anything, and without an automatic depth buffer m_DepthSurface
// keeps the null that DestroySwapChain left. The two bound slots point at the device's own
// surfaces without counting a reference, the same rule BindSurface follows.
void StandInDevice::CreateSwapChain(const D3DPRESENT_PARAMETERS& parameters)
{
    m_Parameters = parameters;
    // One description serves both surfaces: the depth surface changes the format and usage and
    // takes over size and multisampling, so the pair match.
    D3DSURFACE_DESC desc = {parameters.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                            parameters.MultiSampleType, parameters.MultiSampleQuality, parameters.BackBufferWidth,
                            parameters.BackBufferHeight};
    m_BackBuffer = new StandInSurface(*this, desc, true);
    if (parameters.EnableAutoDepthStencil)
    {
        desc.Format = parameters.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        m_DepthSurface = new StandInSurface(*this, desc, true);
    }
    m_RenderTarget = m_BackBuffer;
    m_BoundDepth = m_DepthSurface;
    m_Viewport = {0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
}

// Looks at no reference counts, so Reset makes sure beforehand that no caller still holds one of
// these surfaces. All four pointers are cleared together, because the bound slots may point at the
// surfaces just destroyed.
void StandInDevice::DestroySwapChain()
{
    if (m_BackBuffer != nullptr)
        m_BackBuffer->DestroyOwned();
    if (m_DepthSurface != nullptr)
        m_DepthSurface->DestroyOwned();
    m_BackBuffer = m_DepthSurface = m_RenderTarget = m_BoundDepth = nullptr;
}

IDirect3DSurface9* StandInDevice::GetBoundRenderTarget() const
{
    return m_RenderTarget;
}

IDirect3DSurface9* StandInDevice::GetBoundDepthSurface() const
{
    return m_BoundDepth;
}

HRESULT StandInDevice::TestCooperativeLevel()
{
    m_Recorder.CountCall("TestCooperativeLevel");
    // Queued results come first, one per call; then the device's own state answers. After a loss
    // that is D3DERR_DEVICENOTRESET at once, so D3DERR_DEVICELOST comes from this method only when
    // it was queued.
    if (!m_Recorder.cooperativeLevelResults.empty())
    {
        const HRESULT hr = m_Recorder.cooperativeLevelResults.front();
        m_Recorder.cooperativeLevelResults.pop_front();
        return hr;
    }
    return m_Lost ? D3DERR_DEVICENOTRESET : D3D_OK;
}

// Rebuilds the swap chain and puts the states back to their defaults. It succeeds only outside a
// scene, with no default-pool resource alive and no caller holding a reference to the back buffer
// or the depth surface, so a caller must release those first. A refused call keeps the old swap
// chain, and a lost device stays lost.
HRESULT StandInDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    m_Recorder.CountCall("Reset");
    if (parameters == nullptr)
    {
        m_Recorder.ValidationError("Reset without parameters");
        return D3DERR_INVALIDCALL;
    }
    // A queued failure ends the call here, before any binding changes; a queued success is used up
    // and the real checks below still run.
    if (!m_Recorder.resetResults.empty())
    {
        const HRESULT hr = m_Recorder.resetResults.front();
        m_Recorder.resetResults.pop_front();
        if (FAILED(hr))
            return hr;
    }
    // A reset binds the swap chain's surfaces again, letting go of explicit ones first.
    BindSurface(m_RenderTarget, m_BackBuffer);
    BindSurface(m_BoundDepth, m_DepthSurface);
    // The device's own bindings add no reference to these two surfaces, so a count above 0 means
    // that somebody outside still holds one, for instance from GetBackBuffer.
    const UINT backBufferReferences = m_BackBuffer != nullptr ? m_BackBuffer->GetRefCount() : 0;
    const UINT depthReferences = m_DepthSurface != nullptr ? m_DepthSurface->GetRefCount() : 0;
    // The bindings had to change before this test: an explicit render target whose last reference
    // was the device's is freed there and no longer counts as an alive default-pool resource.
    if (m_AliveDefaultPool != 0 || backBufferReferences != 0 || depthReferences != 0)
    {
        m_Recorder.ValidationError("Reset with %d default-pool resources and %u swap-chain surface references alive",
                                   m_AliveDefaultPool, backBufferReferences + depthReferences);
        return D3DERR_INVALIDCALL;
    }
    if (m_InScene)
    {
        m_Recorder.ValidationError("Reset inside a scene");
        return D3DERR_INVALIDCALL;
    }
    DestroySwapChain();
    CreateSwapChain(*parameters);
    SetSamplerDefaults(m_SamplerStates);
    SetPipelineDefaults();
    // Cleared without a release, since the device took no reference to them.
    m_Stream = nullptr;
    m_Indices = nullptr;
    m_Declaration = nullptr;
    m_Lost = false;
    ++m_Resets;
    // The frame count itself runs on, so the frames since the reset can be reported as a
    // difference.
    m_FramesAtLastReset = m_FramesPresented;
    return D3D_OK;
}

namespace
{
// How the window shows a back buffer of the format; false for formats no window shows.
bool WindowLayoutOf(D3DFORMAT format, WindowPixelLayout& layout)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
        layout = WindowPixelLayout::kX8R8G8B8;
        return true;
    case D3DFMT_A8R8G8B8:
        layout = WindowPixelLayout::kA8R8G8B8;
        return true;
    case D3DFMT_R5G6B5:
        layout = WindowPixelLayout::kR5G6B5;
        return true;
    case D3DFMT_X1R5G5B5:
        layout = WindowPixelLayout::kX1R5G5B5;
        return true;
    case D3DFMT_A1R5G5B5:
        layout = WindowPixelLayout::kA1R5G5B5;
        return true;
    default:
        return false;
    }
}
} // namespace

// Called from Present, which has made sure of the back buffer. Nothing is shown or reported
// without a window, without pixels or with a format that has no window layout; the frame still
// counts as presented.
void StandInDevice::ShowBackBuffer(void* window)
{
    WindowPixelLayout layout;
    if (window == nullptr || m_BackBuffer->GetBits() == nullptr ||
        !WindowLayoutOf(m_BackBuffer->GetDescription().Format, layout))
        return;
    const D3DSURFACE_DESC& desc = m_BackBuffer->GetDescription();
    if (ShowPixelsInWindow(window, m_BackBuffer->GetBits(), static_cast<int>(desc.Width),
                           static_cast<int>(desc.Height), static_cast<int>(m_BackBuffer->GetPitch()), layout))
        return;
    // A window that cannot show frames fails every frame: told once.
    if (!m_WindowFailureReported)
        PrintConsole("Direct3D 9 stand-in: the window does not show the frame: %s\n", GetWindowSurfaceError());
    m_WindowFailureReported = true;
}

// Refuses misuse first, then answers for a lost device, then takes a queued result; a frame is
// counted and shown only when all three let it through. The rectangles and the dirty region are
// ignored, but a window given here takes the place of the one from the present parameters.
HRESULT StandInDevice::Present(const void*, const void*, void* window, const void*)
{
    m_Recorder.CountCall("Present");
    if (m_BackBuffer == nullptr)
    {
        m_Recorder.ValidationError("Present without a swap chain");
        return D3DERR_INVALIDCALL;
    }
    if (m_InScene)
    {
        m_Recorder.ValidationError("Present inside a scene");
        return D3DERR_INVALIDCALL;
    }
    if (m_Lost)
        return D3DERR_DEVICELOST;
    // With gLossAfterFrames at 3, three calls succeed and the fourth finds 3 == 3. The loss goes
    // to the front of the queue, so the code below treats it like any queued one. m_LossInjected
    // keeps it to once per device: the frame count is still 3 after the Reset and would otherwise
    // match again.
    if (gLossAfterFrames > 0 && m_FramesPresented == gLossAfterFrames && !m_LossInjected)
    {
        m_LossInjected = true;
        PrintConsole("Direct3D 9 stand-in: the device is lost after %d frames\n", m_FramesPresented);
        m_Recorder.presentResults.push_front(D3DERR_DEVICELOST);
    }
    if (!m_Recorder.presentResults.empty())
    {
        const HRESULT hr = m_Recorder.presentResults.front();
        m_Recorder.presentResults.pop_front();
        // Only a loss sets the lost state, which then lasts until Reset; another queued failure
        // affects just this call.
        if (hr == D3DERR_DEVICELOST)
            m_Lost = true;
        if (FAILED(hr))
            return hr;
    }
    ++m_FramesPresented;
    ShowBackBuffer(window != nullptr ? window : m_Parameters.hDeviceWindow);
    return D3D_OK;
}

HRESULT StandInDevice::BeginScene()
{
    m_Recorder.CountCall("BeginScene");
    if (m_InScene)
    {
        m_Recorder.ValidationError("BeginScene inside a scene");
        return D3DERR_INVALIDCALL;
    }
    m_InScene = true;
    return D3D_OK;
}

HRESULT StandInDevice::EndScene()
{
    m_Recorder.CountCall("EndScene");
    if (!m_InScene)
    {
        m_Recorder.ValidationError("EndScene outside a scene");
        return D3DERR_INVALIDCALL;
    }
    m_InScene = false;
    return D3D_OK;
}

HRESULT StandInDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                     IDirect3DSurface9** outSurface)
{
    m_Recorder.CountCall("GetBackBuffer");
    if (outSurface == nullptr)
        return D3DERR_INVALIDCALL;
    *outSurface = nullptr;
    if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || m_BackBuffer == nullptr)
    {
        m_Recorder.ValidationError("GetBackBuffer of swap chain %u, buffer %u, type %u", swapChain, index, type);
        return D3DERR_INVALIDCALL;
    }
    // The reference belongs to the caller, who must release it before Reset, which counts it.
    m_BackBuffer->AddRef();
    *outSurface = m_BackBuffer;
    return D3D_OK;
}

HRESULT StandInDevice::GetDepthStencilSurface(IDirect3DSurface9** outSurface)
{
    m_Recorder.CountCall("GetDepthStencilSurface");
    if (outSurface == nullptr)
        return D3DERR_INVALIDCALL;
    *outSurface = m_BoundDepth;
    // With no depth surface bound the caller gets null and D3DERR_NOTFOUND, an ordinary answer
    // that is not noted as a validation error.
    if (m_BoundDepth == nullptr)
        return D3DERR_NOTFOUND;
    m_BoundDepth->AddRef();
    return D3D_OK;
}

// Target 0 can be replaced but not unbound, so null is refused there and allowed for the higher
// indices. Those below the caps' limit are checked and accepted without being kept, so
// m_RenderTarget stands for target 0 alone.
HRESULT StandInDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    m_Recorder.CountCall("SetRenderTarget");
    StandInSurface* standIn = static_cast<StandInSurface*>(surface);
    if (index >= m_Caps.NumSimultaneousRTs || (index == 0 && standIn == nullptr) ||
        (standIn != nullptr && (standIn->GetDescription().Usage & D3DUSAGE_RENDERTARGET) == 0))
    {
        m_Recorder.ValidationError("SetRenderTarget %u to a surface that cannot be one", index);
        return D3DERR_INVALIDCALL;
    }
    if (standIn == m_RenderTarget)
        m_Recorder.CountUnchanged("SetRenderTarget");
    if (index != 0)
        return D3D_OK;
    BindSurface(m_RenderTarget, standIn);
    // Binding render target 0 sets the viewport to the whole target, as Direct3D does.
    m_Viewport = {0, 0, standIn->GetDescription().Width, standIn->GetDescription().Height, 0.0f, 1.0f};
    return D3D_OK;
}

// Null is accepted and unbinds depth. The device holds a reference to a bound surface that is not
// its own, so the caller may release its reference right after the call.
HRESULT StandInDevice::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    m_Recorder.CountCall("SetDepthStencilSurface");
    StandInSurface* standIn = static_cast<StandInSurface*>(surface);
    if (standIn != nullptr && (standIn->GetDescription().Usage & D3DUSAGE_DEPTHSTENCIL) == 0)
    {
        m_Recorder.ValidationError("SetDepthStencilSurface to a surface without depth");
        return D3DERR_INVALIDCALL;
    }
    if (standIn == m_BoundDepth)
        m_Recorder.CountUnchanged("SetDepthStencilSurface");
    BindSurface(m_BoundDepth, standIn);
    return D3D_OK;
}

// Swaps the surface in a slot, counting references only for surfaces the device does not own;
// counting its own would make Reset see them as held by a caller. The slot must change before the
// release, because freeing the old surface can lead back into ObjectDestroyed, which looks at the
// slots. Binding the same surface again changes no count.
void StandInDevice::BindSurface(StandInSurface*& slot, StandInSurface* surface)
{
    if (surface == slot)
        return;
    if (surface != nullptr && !surface->IsOwnedByDevice())
        surface->AddRef();
    StandInSurface* previous = slot;
    slot = surface;
    // The last reference going frees the surface, which finds itself no longer bound.
    if (previous != nullptr && !previous->IsOwnedByDevice())
        previous->Release();
}

void SetStandInReportAtRelease(bool report)
{
    gReportAtRelease = report;
}

void SetStandInLossAfterFrames(int frames)
{
    gLossAfterFrames = frames;
}

UINT StandInDevice::AddRef()
{
    return ++m_RefCount;
}

// Extra calls at zero return 0 and change nothing. On the last reference the device lets go of
// bound surfaces, reports if asked to, and deletes itself, or leaves that to ObjectDestroyed when
// objects are still alive.
UINT StandInDevice::Release()
{
    if (m_RefCount == 0)
        return 0;
    if (m_RefCount == 1)
    {
        // The device's own references to bound surfaces go with it (while it still counts
        // its last reference, so that a surface freed here does not free the device).
        BindSurface(m_RenderTarget, m_BackBuffer);
        BindSurface(m_BoundDepth, m_DepthSurface);
    }
    if (--m_RefCount != 0)
        return m_RefCount;
    m_AliveAtRelease = m_AliveObjects;
    if (gReportAtRelease)
    {
        // DrawPrimitive and DrawIndexedPrimitive count a call before checking it, so the sum
        // includes refused draws.
        const int draws = m_Recorder.GetCalls("DrawPrimitive") + m_Recorder.GetCalls("DrawIndexedPrimitive") +
                          m_Recorder.GetCalls("DrawPrimitiveUP") + m_Recorder.GetCalls("DrawIndexedPrimitiveUP");
        PrintConsole("Direct3D 9 stand-in at release: %d frames presented, %d draws, %d refused calls, %d objects "
                     "alive, %d resets, %d frames presented since the last reset\n",
                     m_FramesPresented, draws, m_Recorder.GetValidationErrors(), m_AliveObjects, m_Resets,
                     m_FramesPresented - m_FramesAtLastReset);
    }
    if (m_AliveObjects != 0)
    {
        // The device stays until they are freed, as Direct3D keeps it for its resources.
        m_Recorder.ValidationError("device released with %d objects alive", m_AliveObjects);
        return 0;
    }
    delete this;
    return 0;
}

// Default-pool objects are counted a second time on their own, because Reset must find none of
// them alive.
void StandInDevice::ObjectCreated(D3DPOOL pool)
{
    ++m_AliveObjects;
    if (pool == D3DPOOL_DEFAULT)
        ++m_AliveDefaultPool;
}

// Must be called with the same pool as ObjectCreated was, or the default-pool count would drift
// and Reset would judge by a wrong number. The loop over the textures does not stop at a match, as
// one texture may be bound to several stages.
void StandInDevice::ObjectDestroyed(const void* object, D3DPOOL pool)
{
    --m_AliveObjects;
    if (pool == D3DPOOL_DEFAULT)
        --m_AliveDefaultPool;
    // The device holds no references to bound buffers, shaders and textures (bound surfaces
    // it does hold): a freed object is unbound.
    if (static_cast<const void*>(m_Stream) == object)
        m_Stream = nullptr;
    if (static_cast<const void*>(m_Indices) == object)
        m_Indices = nullptr;
    if (static_cast<const void*>(m_Declaration) == object)
        m_Declaration = nullptr;
    if (static_cast<const void*>(m_VertexShader) == object)
        m_VertexShader = nullptr;
    if (static_cast<const void*>(m_PixelShader) == object)
        m_PixelShader = nullptr;
    for (IDirect3DBaseTexture9*& texture : m_Textures)
    {
        if (static_cast<const void*>(texture) == object)
            texture = nullptr;
    }
    // A freed render target gives way to the back buffer, since SetRenderTarget does not allow an
    // empty target 0 either; a freed depth surface just leaves its slot empty.
    if (static_cast<const void*>(m_RenderTarget) == object)
        m_RenderTarget = m_BackBuffer;
    if (static_cast<const void*>(m_BoundDepth) == object)
        m_BoundDepth = nullptr;
    // The last object of a released device takes the device with it. This must stay the last
    // statement, as no member may be touched afterwards.
    if (m_RefCount == 0 && m_AliveObjects == 0)
        delete this;
}

// Clears the output before checking the other arguments, so a refused call leaves null there and
// not an old pointer. On success the caller owns the new buffer's reference; the device only
// counts the object and does not keep it.
HRESULT StandInDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                          IDirect3DVertexBuffer9** outBuffer, void* sharedHandle)
{
    m_Recorder.CountCall("CreateVertexBuffer");
    if (outBuffer == nullptr)
    {
        m_Recorder.ValidationError("CreateVertexBuffer without an output pointer");
        return D3DERR_INVALIDCALL;
    }
    *outBuffer = nullptr;
    if (length == 0 || (usage & ~kKnownBufferUsages) != 0 || !IsBufferPool(pool) || sharedHandle != nullptr)
    {
        m_Recorder.ValidationError("CreateVertexBuffer of %u bytes, usage 0x%x, pool %u", length, usage, pool);
        return D3DERR_INVALIDCALL;
    }
    // Direct3D 9 allows no dynamic resource in the managed pool, so the pair is refused although
    // each value alone is fine.
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC) != 0)
    {
        m_Recorder.ValidationError("CreateVertexBuffer of a dynamic buffer in the managed pool");
        return D3DERR_INVALIDCALL;
    }
    // Asked only after the checks, so a wrong call is reported as wrong and never passes for a
    // lack of memory.
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    *outBuffer = new StandInVertexBuffer(*this, length, usage, fvf, pool);
    return D3D_OK;
}

// Follows the rules for vertex buffers, plus an index format of exactly 16 or 32 bits.
// DrawIndexedPrimitive relies on that when it treats everything that is not D3DFMT_INDEX32 as two
// bytes wide.
HRESULT StandInDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DIndexBuffer9** outBuffer, void* sharedHandle)
{
    m_Recorder.CountCall("CreateIndexBuffer");
    if (outBuffer == nullptr)
    {
        m_Recorder.ValidationError("CreateIndexBuffer without an output pointer");
        return D3DERR_INVALIDCALL;
    }
    *outBuffer = nullptr;
    if (length == 0 || (usage & ~kKnownBufferUsages) != 0 || !IsBufferPool(pool) || sharedHandle != nullptr ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    {
        m_Recorder.ValidationError("CreateIndexBuffer of %u bytes, usage 0x%x, format %u, pool %u", length, usage,
                                   format, pool);
        return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC) != 0)
    {
        m_Recorder.ValidationError("CreateIndexBuffer of a dynamic buffer in the managed pool");
        return D3DERR_INVALIDCALL;
    }
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    *outBuffer = new StandInIndexBuffer(*this, length, usage, format, pool);
    return D3D_OK;
}

// Copies the elements up to the end marker into a list, checking each on the way; the marker
// itself is not stored. A pair of usage and usage index may appear only once, over all streams,
// since ValidateShaderInputs finds a shader input by that pair alone. An array that starts with
// the marker gives an empty list.
HRESULT StandInDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                               IDirect3DVertexDeclaration9** outDeclaration)
{
    m_Recorder.CountCall("CreateVertexDeclaration");
    if (outDeclaration == nullptr || elements == nullptr)
    {
        m_Recorder.ValidationError("CreateVertexDeclaration without elements or output pointer");
        return D3DERR_INVALIDCALL;
    }
    *outDeclaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (UINT i = 0;; ++i)
    {
        // Tested before the read, so elements[64] is never touched when the marker is missing.
        if (i == kMaxDeclarationElements)
        {
            m_Recorder.ValidationError("CreateVertexDeclaration without an end marker in %u elements", i);
            return D3DERR_INVALIDCALL;
        }
        const D3DVERTEXELEMENT9& element = elements[i];
        if (element.Stream == 0xFF)
            break;
        // Offsets have to be multiples of 4: 12 is taken, 14 is refused.
        if (ReferenceDeclTypeSize(element.Type) == 0 || element.Usage > D3DDECLUSAGE_SAMPLE ||
            element.Stream >= m_Caps.MaxStreams || element.Offset % 4 != 0)
        {
            m_Recorder.ValidationError("CreateVertexDeclaration element %u: stream %u, offset %u, type %u, usage %u",
                                       i, element.Stream, element.Offset, element.Type, element.Usage);
            return D3DERR_INVALIDCALL;
        }
        for (const D3DVERTEXELEMENT9& earlier : list)
        {
            if (earlier.Usage == element.Usage && earlier.UsageIndex == element.UsageIndex)
            {
                m_Recorder.ValidationError("CreateVertexDeclaration: usage %u index %u declared twice", element.Usage,
                                           element.UsageIndex);
                return D3DERR_INVALIDCALL;
            }
        }
        list.push_back(element);
    }
    if (m_Recorder.TakeCreationFailure())
        return E_OUTOFMEMORY;
    *outDeclaration = new StandInVertexDeclaration(*this, std::move(list));
    return D3D_OK;
}

// Null unbinds the buffer, and its offset is then not checked. The device takes no reference;
// ObjectDestroyed clears the slot if the buffer is freed while bound. The stride is compared with
// the declaration only at the draw, as either may be set first.
HRESULT StandInDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    m_Recorder.CountCall("SetStreamSource");
    if (stream >= m_Caps.MaxStreams || stride > m_Caps.MaxStreamStride || (buffer != nullptr && offset % 4 != 0))
    {
        m_Recorder.ValidationError("SetStreamSource stream %u, offset %u, stride %u", stream, offset, stride);
        return D3DERR_INVALIDCALL;
    }
    // Only stream 0 is drawn from; other streams are accepted and not kept.
    if (stream != 0)
        return D3D_OK;
    StandInVertexBuffer* standIn = static_cast<StandInVertexBuffer*>(buffer);
    // Counts as unchanged only when buffer, offset and stride all match; the call succeeds either
    // way.
    if (standIn == m_Stream && offset == m_StreamOffset && stride == m_StreamStride)
        m_Recorder.CountUnchanged("SetStreamSource");
    m_Stream = standIn;
    m_StreamOffset = offset;
    m_StreamStride = stride;
    return D3D_OK;
}

HRESULT StandInDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    m_Recorder.CountCall("SetVertexDeclaration");
    StandInVertexDeclaration* standIn = static_cast<StandInVertexDeclaration*>(declaration);
    if (standIn == m_Declaration)
        m_Recorder.CountUnchanged("SetVertexDeclaration");
    m_Declaration = standIn;
    return D3D_OK;
}

HRESULT StandInDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    m_Recorder.CountCall("SetIndices");
    StandInIndexBuffer* standIn = static_cast<StandInIndexBuffer*>(buffer);
    if (standIn == m_Indices)
        m_Recorder.CountUnchanged("SetIndices");
    m_Indices = standIn;
    return D3D_OK;
}

// How many vertices, or indices, a draw consumes. Four triangles need 12 as a list and 6 as a
// strip or fan; four lines need 8 as a list and 5 as a strip. An unknown type gives 0, which the
// draw methods take as nothing to draw.
UINT StandInDevice::VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    switch (type)
    {
        case D3DPT_POINTLIST:
            return primitiveCount;
        case D3DPT_LINELIST:
            return primitiveCount * 2;
        case D3DPT_LINESTRIP:
            return primitiveCount + 1;
        case D3DPT_TRIANGLELIST:
            return primitiveCount * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitiveCount + 2;
    }
    return 0;
}

// Checks the bound state before a draw from stream 0. The order matters, because the null tests
// come before the calls through m_Stream and m_Declaration. The vertex range depends on the draw's
// own numbers and is left to ValidateVertexRange, which relies on both pointers being set.
bool StandInDevice::ValidateDrawSetup(const char* method, D3DPRIMITIVETYPE type)
{
    if (!IsPrimitiveType(type))
    {
        m_Recorder.ValidationError("%s with primitive type %u", method, type);
        return false;
    }
    if (m_Declaration == nullptr)
    {
        m_Recorder.ValidationError("%s without a vertex declaration", method);
        return false;
    }
    if (m_Stream == nullptr)
    {
        m_Recorder.ValidationError("%s without a vertex buffer on stream 0", method);
        return false;
    }
    if (m_Stream->IsLocked())
    {
        m_Recorder.ValidationError("%s from a locked vertex buffer", method);
        return false;
    }
    // A stride larger than the declaration is fine, as a vertex may carry bytes nobody reads: 16
    // declared bytes go with stride 20 but not with stride 12.
    const UINT declared = m_Declaration->GetStreamSize(0);
    if (m_StreamStride < declared)
    {
        m_Recorder.ValidationError("%s with stride %u below the declaration's %u bytes", method, m_StreamStride,
                                   declared);
        return false;
    }
    return ValidateShaderInputs(method);
}

// Walks the vertex shader's input declarations and looks in the vertex declaration for an element
// with the same usage and index. Elements that the shader does not read are no error. Without a
// vertex shader there is nothing to match and the draw passes.
bool StandInDevice::ValidateShaderInputs(const char* method)
{
    if (m_VertexShader == nullptr || m_Declaration == nullptr)
        return true;
    const DecodedShader& shader = static_cast<StandInVertexShader*>(m_VertexShader)->GetDecoded();
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        if (instruction.opcode != D3DSIO_DCL || instruction.destination.type != D3DSPR_INPUT)
            continue;
        // Usage and usage index share one token. Texture coordinate set 1 has usage 5 in the
        // lowest bits and its index from bit 16 up, so 0x80010005 gives usage 5 and index 1.
        const DWORD usage = instruction.declaration & D3DSP_DCL_USAGE_MASK;
        const DWORD index = (instruction.declaration & D3DSP_DCL_USAGEINDEX_MASK) >> D3DSP_DCL_USAGEINDEX_SHIFT;
        bool found = false;
        for (const D3DVERTEXELEMENT9& element : m_Declaration->GetElements())
            found = found || (element.Usage == usage && element.UsageIndex == index);
        if (!found)
        {
            m_Recorder.ValidationError("%s: the vertex shader reads usage %u index %u, which the declaration lacks",
                                       method, usage, index);
            return false;
        }
    }
    return true;
}

// Both ends are inclusive. The last vertex needs only its declared bytes, not a full stride:
// offset 32, stride 16, 12 declared bytes and last vertex 9 end at 32 + 144 + 12 = 188, so a
// buffer of 188 bytes is enough. The 64-bit sums keep large vertex numbers from wrapping, and a
// negative base vertex can show as a first vertex below 0.
bool StandInDevice::ValidateVertexRange(const char* method, std::int64_t first, std::int64_t last)
{
    const std::int64_t declared = m_Declaration->GetStreamSize(0);
    const std::int64_t end = m_StreamOffset + last * m_StreamStride + declared;
    if (first < 0 || end > m_Stream->GetLength())
    {
        m_Recorder.ValidationError("%s reads vertices %lld to %lld outside a buffer of %u bytes", method,
                                   static_cast<long long>(first), static_cast<long long>(last), m_Stream->GetLength());
        return false;
    }
    return true;
}

// Copies buffer contents and constants, so later changes to them do not alter the record; shaders
// are kept as pointers only. The start is a vertex number for plain draws and an index number for
// indexed ones. Needs a vertex declaration, and an index buffer when indexed.
void StandInDevice::RecordDraw(D3DPRIMITIVETYPE type, bool indexed, std::int32_t baseVertex, UINT minIndex,
                               UINT vertexCount, UINT start, UINT primitiveCount)
{
    if (!m_Recorder.recordDraws)
        return;
    StandInDrawRecord record;
    record.type = type;
    record.indexed = indexed;
    record.baseVertex = baseVertex;
    record.minIndex = minIndex;
    record.vertexCount = vertexCount;
    record.start = start;
    record.primitiveCount = primitiveCount;
    record.stride = m_StreamStride;
    record.vertexShader = m_VertexShader;
    record.pixelShader = m_PixelShader;
    record.declaration = m_Declaration->GetElements();
    // The copy begins at the stream offset, so vertex v lies at v x stride in the record, and it
    // runs to the buffer's end rather than just over the vertices drawn.
    if (m_Stream != nullptr)
        record.vertices.assign(m_Stream->GetData() + m_StreamOffset, m_Stream->GetData() + m_Stream->GetLength());
    record.vertexConstants.resize(kVertexConstants);
    for (int reg = 0; reg < kVertexConstants; ++reg)
        std::copy(m_VertexConstantsF[reg], m_VertexConstantsF[reg] + 4, record.vertexConstants[reg].begin());
    record.vertexConstantsSet = m_VertexConstantsSet;
    for (int reg = 0; reg < 16; ++reg)
        std::copy(m_VertexConstantsI[reg], m_VertexConstantsI[reg] + 4, record.vertexIntegers[reg].begin());
    record.pixelConstants.resize(kPixelConstants);
    for (int reg = 0; reg < kPixelConstants; ++reg)
        std::copy(m_PixelConstantsF[reg], m_PixelConstantsF[reg] + 4, record.pixelConstants[reg].begin());
    if (indexed)
    {
        const std::uint16_t* indices = reinterpret_cast<const std::uint16_t*>(m_Indices->GetData()) + start;
        record.indices.assign(indices, indices + VerticesForPrimitives(type, primitiveCount));
    }
    m_Recorder.draws.push_back(std::move(record));
}

HRESULT StandInDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const char* method = "DrawPrimitive";
    m_Recorder.CountCall(method);
    if (!ValidateDrawSetup(method, type))
        return D3DERR_INVALIDCALL;
    const UINT vertices = VerticesForPrimitives(type, primitiveCount);
    // An empty list draw succeeds without drawing; going on would put the last vertex before the
    // first.
    if (vertices == 0)
        return D3D_OK;
    // Two triangles of a list from vertex 6 need 6 vertices, so the range is 6 to 11. The start is
    // widened before the sum so that it cannot wrap at 32 bits.
    if (!ValidateVertexRange(method, startVertex, static_cast<std::int64_t>(startVertex) + vertices - 1))
        return D3DERR_INVALIDCALL;
    RecordDraw(type, false, 0, 0, vertices, startVertex, primitiveCount);
    ReferencePrimitives primitives;
    primitives.type = type;
    primitives.count = primitiveCount;
    primitives.start = startVertex;
    // The data is passed from the stream offset on, with the length shortened to match, so vertex
    // numbers count from there. The subtraction cannot wrap, because ValidateVertexRange has shown
    // that the offset lies inside the buffer.
    ExecuteDraw(primitives, m_Stream->GetData() + m_StreamOffset, m_Stream->GetLength() - m_StreamOffset,
                m_StreamStride);
    return D3D_OK;
}

// Checks in three stages: the index buffer holds enough indices, each index lies within the range
// the caller states, and that range shifted by the base vertex lies in the vertex buffer. Every
// index is read for this, so the check alone takes time in proportion to the index count.
HRESULT StandInDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertexIndex, UINT minVertexIndex,
                                            UINT vertexCount, UINT startIndex, UINT primitiveCount)
{
    const char* method = "DrawIndexedPrimitive";
    m_Recorder.CountCall(method);
    if (!ValidateDrawSetup(method, type))
        return D3DERR_INVALIDCALL;
    if (m_Indices == nullptr)
    {
        m_Recorder.ValidationError("%s without an index buffer", method);
        return D3DERR_INVALIDCALL;
    }
    if (m_Indices->IsLocked())
    {
        m_Recorder.ValidationError("%s from a locked index buffer", method);
        return D3DERR_INVALIDCALL;
    }
    const UINT indexCount = VerticesForPrimitives(type, primitiveCount);
    if (indexCount == 0)
        return D3D_OK;
    const UINT indexSize = m_Indices->GetFormat() == D3DFMT_INDEX32 ? 4 : 2;
    // Sum and product are both 64-bit. Start index 6 with 6 indices of 2 bytes needs a buffer of
    // at least 24 bytes.
    if ((static_cast<std::uint64_t>(startIndex) + indexCount) * indexSize > m_Indices->GetLength())
    {
        m_Recorder.ValidationError("%s reads indices %u to %u outside a buffer of %u bytes", method, startIndex,
                                   startIndex + indexCount - 1, m_Indices->GetLength());
        return D3DERR_INVALIDCALL;
    }
    const std::uint8_t* data = m_Indices->GetData() + static_cast<std::size_t>(startIndex) * indexSize;
    for (UINT i = 0; i < indexCount; ++i)
    {
        std::uint32_t index;
        if (indexSize == 4)
            index = reinterpret_cast<const std::uint32_t*>(data)[i];
        else
            index = reinterpret_cast<const std::uint16_t*>(data)[i];
        // The stated range is about the raw index, before the base vertex is added: minimum 4 with
        // 10 vertices allows 4 to 13. A count of 0 allows no index at all, so such a draw is
        // refused here.
        if (index < minVertexIndex || index >= static_cast<std::uint64_t>(minVertexIndex) + vertexCount)
        {
            m_Recorder.ValidationError("%s index %u outside the stated range %u to %u", method, index, minVertexIndex,
                                       minVertexIndex + vertexCount - 1);
            return D3DERR_INVALIDCALL;
        }
    }
    // With base vertex 100 the range 4 to 13 becomes vertices 104 to 113. The base may be negative
    // as long as the first vertex does not fall below 0.
    if (vertexCount != 0 && !ValidateVertexRange(method, static_cast<std::int64_t>(baseVertexIndex) + minVertexIndex,
                                                 static_cast<std::int64_t>(baseVertexIndex) + minVertexIndex +
                                                     vertexCount - 1))
        return D3DERR_INVALIDCALL;
    RecordDraw(type, true, baseVertexIndex, minVertexIndex, vertexCount, startIndex, primitiveCount);
    ReferencePrimitives primitives;
    primitives.type = type;
    primitives.count = primitiveCount;
    // The pointer already stands at the start index, so no start is handed over as well.
    primitives.indices = data;
    primitives.indices32 = indexSize == 4;
    primitives.baseVertex = baseVertexIndex;
    ExecuteDraw(primitives, m_Stream->GetData() + m_StreamOffset, m_Stream->GetLength() - m_StreamOffset,
                m_StreamStride);
    return D3D_OK;
}

// The level count is read and written: 0 asks for a default and is replaced by a real count, on
// success only, so the texture constructors are not given 0. The first group of checks is one
// chain, and the message names the first problem found. The volume limit applies to all three
// sides of a volume; the other textures pass a depth of 1.
bool StandInDevice::ValidateTexture(const char* method, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                                    UINT& levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
{
    const StandInFormatSize size = GetStandInFormatSize(format);
    const UINT maxWidth = type == D3DRTYPE_VOLUMETEXTURE ? m_Caps.MaxVolumeExtent : m_Caps.MaxTextureWidth;
    const UINT maxHeight = type == D3DRTYPE_VOLUMETEXTURE ? m_Caps.MaxVolumeExtent : m_Caps.MaxTextureHeight;
    const UINT chain = FullChainLength(width, height, depth);
    const DWORD knownUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    const char* problem = nullptr;
    if (width == 0 || height == 0 || depth == 0 || width > maxWidth || height > maxHeight || depth > maxWidth)
        problem = "size";
    else if (levels > chain)
        problem = "level count";
    else if ((usage & ~knownUsages) != 0 || pool > D3DPOOL_SCRATCH)
        problem = "usage or pool";
    else if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0 && pool != D3DPOOL_DEFAULT)
        problem = "render target outside the default pool";
    else if ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED)
        problem = "dynamic texture in the managed pool";
    else if (size.bytes == 0)
        problem = "format";
    // An empty m_Formats means no adapter limits. Otherwise a single entry has to match the
    // format, carry the bit of the resource type and allow all the usages; two entries cannot
    // share the job. D3DUSAGE_DYNAMIC needs no mention in the entry.
    if (problem == nullptr && !m_Formats.empty())
    {
        bool supported = false;
        for (const StandInFormatSupport& entry : m_Formats)
            supported = supported || (entry.format == format && (entry.resourceTypes & (1u << type)) != 0 &&
                                      (usage & ~(entry.usages | D3DUSAGE_DYNAMIC)) == 0);
        if (!supported)
            problem = "format the adapter lacks";
    }
    if (problem != nullptr)
    {
        m_Recorder.ValidationError("%s of %u x %u x %u, %u levels, usage 0x%x, format %u, pool %u: %s", method, width,
                                   height, depth, levels, usage, format, pool, problem);
        return false;
    }
    // A texture with automatic mipmaps shows its user one level, as in Direct3D 9; otherwise 256 x
    // 64 becomes 9 levels.
    if (levels == 0)
        levels = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0 ? 1 : chain;
    return true;
}

HRESULT StandInDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DTexture9** outTexture, void* sharedHandle)
{
    m_Recorder.CountCall("CreateTexture");
    if (outTexture == nullptr)
        return D3DERR_INVALIDCALL;
    *outTexture = nullptr;
    if (sharedHandle != nullptr || !ValidateTexture("CreateTexture", D3DRTYPE_TEXTURE, width, height, 1, levels, usage,
                                                    format, pool))
        return D3DERR_INVALIDCALL;
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    *outTexture = new StandInTexture(*this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT StandInDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                         IDirect3DCubeTexture9** outTexture, void* sharedHandle)
{
    m_Recorder.CountCall("CreateCubeTexture");
    if (outTexture == nullptr)
        return D3DERR_INVALIDCALL;
    *outTexture = nullptr;
    // Cube maps need their caps bit. A face is square, so the edge length is checked as both width
    // and height.
    if (sharedHandle != nullptr || (m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) == 0 ||
        !ValidateTexture("CreateCubeTexture", D3DRTYPE_CUBETEXTURE, edgeLength, edgeLength, 1, levels, usage, format,
                         pool))
        return D3DERR_INVALIDCALL;
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    *outTexture = new StandInCubeTexture(*this, edgeLength, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT StandInDevice::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                           D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** outTexture,
                                           void* sharedHandle)
{
    m_Recorder.CountCall("CreateVolumeTexture");
    if (outTexture == nullptr)
        return D3DERR_INVALIDCALL;
    *outTexture = nullptr;
    // The depth counts for the level chain too: 16 x 16 x 64 has 7 levels.
    if (sharedHandle != nullptr || (m_Caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) == 0 ||
        !ValidateTexture("CreateVolumeTexture", D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format,
                         pool))
        return D3DERR_INVALIDCALL;
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    *outTexture = new StandInVolumeTexture(*this, width, height, depth, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT StandInDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    m_Recorder.CountCall("SetTexture");
    // Stages at or above MaxSimultaneousTextures are allowed when the caps state pixel shader 2.0
    // or later, whose samplers are separate from the texture stages. Null is accepted on any stage
    // below kSamplers, so a loop may clear them all whatever the caps say.
    if (stage >= static_cast<DWORD>(kSamplers) || (texture != nullptr && stage >= m_Caps.MaxSimultaneousTextures &&
                                                   m_Caps.PixelShaderVersion < D3DPS_VERSION(2, 0)))
    {
        m_Recorder.ValidationError("SetTexture on stage %u", stage);
        return D3DERR_INVALIDCALL;
    }
    if (m_Textures[stage] == texture)
        m_Recorder.CountUnchanged("SetTexture");
    // Held without a reference, so binding a texture does not keep it alive.
    m_Textures[stage] = texture;
    return D3D_OK;
}

// The sampler and state numbers are checked first, because they index the array, and a refused
// call stores nothing.
HRESULT StandInDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    m_Recorder.CountCall("SetSamplerState");
    bool valid = sampler < static_cast<DWORD>(kSamplers) && type >= D3DSAMP_ADDRESSU && type <= D3DSAMP_DMAPOFFSET;
    if (valid)
    {
        switch (type)
        {
            case D3DSAMP_ADDRESSU:
            case D3DSAMP_ADDRESSV:
            case D3DSAMP_ADDRESSW:
                valid = value >= D3DTADDRESS_WRAP && value <= D3DTADDRESS_MIRRORONCE;
                break;
            case D3DSAMP_MAGFILTER:
            case D3DSAMP_MINFILTER:
                valid = value >= D3DTEXF_POINT && value <= D3DTEXF_ANISOTROPIC;
                break;
            case D3DSAMP_MIPFILTER:
                valid = value <= D3DTEXF_LINEAR;
                break;
            case D3DSAMP_MAXANISOTROPY:
                // Caps that state 0 still allow an anisotropy of 1, the default.
                valid = value >= 1 && value <= std::max<DWORD>(m_Caps.MaxAnisotropy, 1);
                break;
            // The remaining states, such as the border colour and the mip level bias, take any
            // value.
            default:
                break;
        }
    }
    if (!valid)
    {
        m_Recorder.ValidationError("SetSamplerState %u, state %u, value %u", sampler, type, value);
        return D3DERR_INVALIDCALL;
    }
    if (m_SamplerStates[sampler][type] == value)
        m_Recorder.CountUnchanged("SetSamplerState", StateNumberText(type));
    m_SamplerStates[sampler][type] = value;
    return D3D_OK;
}

// The surface always goes to the default pool, so it has to be released before Reset. The discard
// flag is ignored.
HRESULT StandInDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL,
                                                 IDirect3DSurface9** outSurface, void* sharedHandle)
{
    m_Recorder.CountCall("CreateDepthStencilSurface");
    if (outSurface == nullptr)
        return D3DERR_INVALIDCALL;
    *outSurface = nullptr;
    // Tested as a span of format numbers, 70 to 80: D24S8 with 75 lies inside, D32F_LOCKABLE with
    // 82 does not.
    const bool depthFormat = format >= D3DFMT_D16_LOCKABLE && format <= D3DFMT_D16;
    if (width == 0 || height == 0 || width > m_Caps.MaxTextureWidth || height > m_Caps.MaxTextureHeight ||
        !depthFormat || multiSample > D3DMULTISAMPLE_16_SAMPLES || sharedHandle != nullptr || quality != 0)
    {
        m_Recorder.ValidationError("CreateDepthStencilSurface of %u x %u, format %u, multisample %u", width, height,
                                   format, multiSample);
        return D3DERR_INVALIDCALL;
    }
    if (m_Recorder.TakeCreationFailure())
        return D3DERR_OUTOFVIDEOMEMORY;
    // The values follow the field order of the description. The surface is then created as not the
    // device's own, unlike the swap chain's, so BindSurface counts a reference while it is bound.
    const D3DSURFACE_DESC desc = {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample,
                                  quality, width, height};
    *outSurface = new StandInSurface(*this, desc, false);
    return D3D_OK;
}
