/*
 * Answers Direct3D 9 adapter queries and device creation from a profile in memory instead of a
 * driver. One process-wide profile, set by the caller or built on demand from a reference adapter,
 * is handed to each object that Direct3DCreate9 makes. That object resolves adapter and device
 * type through one lookup, then reads modes, formats and caps from the profile. Device creation
 * runs its parameters through the same check methods a caller can query, so both agree on what is
 * supported. A profile must be set before Direct3DCreate9 runs to reach the object it returns.
 */
#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"

#include "PlatformDependent/Win/ModuleLoader.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

#include <memory>

namespace
{
// A function-local static is built on first use, so code running during static initialisation can
// reach it safely whatever the order of translation units. The reference lets callers replace or
// reset the pointer itself.
std::unique_ptr<StandInProfile>& ProfileInForce()
{
    static std::unique_ptr<StandInProfile> profile;
    return profile;
}

// Kept apart from the pointer because GetStandInProfile may fill that with a default, which must
// not count as a choice.
bool& ProfileChosen()
{
    static bool chosen = false;
    return chosen;
}

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_A2R10G10B10;
}

// The back buffer may be the display format or its form with alpha.
bool MatchesDisplayFormat(D3DFORMAT backBuffer, D3DFORMAT display)
{
    if (backBuffer == display)
        return true;
    // Only these two display formats have an alpha twin here; R5G6B5 and A2R10G10B10 must match
    // exactly.
    return (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) ||
           (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5);
}
} // namespace

void SetStandInProfile(const StandInProfile& profile)
{
    // Stores a copy, so the caller's profile may go away afterwards. The previous one is
    // destroyed, which ends the life of references GetStandInProfile returned earlier.
    ProfileInForce() = std::make_unique<StandInProfile>(profile);
    ProfileChosen() = true;
}

// Builds the default lazily and leaves ProfileChosen false. The reference holds until the next
// SetStandInProfile or ResetStandInProfile.
const StandInProfile& GetStandInProfile()
{
    if (ProfileInForce() == nullptr)
    {
        ProfileInForce() = std::make_unique<StandInProfile>();
        ProfileInForce()->adapters.push_back(MakeStandInReferenceAdapter());
    }
    return *ProfileInForce();
}

void ResetStandInProfile()
{
    ProfileInForce().reset();
    ProfileChosen() = false;
}

bool IsStandInProfileChosen()
{
    return ProfileChosen();
}

// The caller owns the result and gives it up through Release, which deletes it. A version mismatch
// yields null, so callers must test the pointer.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new StandInDirect3D(GetStandInProfile());
}

namespace
{
// The match is exact and case-sensitive. The address loses its type here, so the caller must cast
// it back to the signature of Direct3DCreate9 before calling.
FARPROC LookupStandInD3D9Export(const char* name)
{
    if (std::strcmp(name, "Direct3DCreate9") == 0)
        return reinterpret_cast<FARPROC>(&Direct3DCreate9);
    return nullptr;
}

bool IsDepthFormat(D3DFORMAT format)
{
    // A range test on enumeration values: the formats from D16_LOCKABLE (70) to D16 (80) pass,
    // while the later D32F_LOCKABLE (82) and D24FS8 (83) do not.
    return format >= D3DFMT_D16_LOCKABLE && format <= D3DFMT_D16;
}

// A device refused for its parameters, as the debug runtime reports it.
HRESULT RefuseDevice(const char* reason)
{
    PrintConsole("d3d stand-in: CreateDevice: %s\n", reason);
    return D3DERR_INVALIDCALL;
}
} // namespace

void OfferStandInD3D9Library(bool offer)
{
    RegisterInProcessModule("d3d9.dll", offer ? &LookupStandInD3D9Export : nullptr);
}

HRESULT StandInDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    // An argument that is not a display or depth format at all is an invalid call; a valid format
    // the adapter lacks is reported as not available further down.
    if (FindAdapter(adapter, type) == nullptr || !IsDisplayFormat(adapterFormat) || !IsDepthFormat(depthStencilFormat))
        return D3DERR_INVALIDCALL;
    // Every colour format the adapter renders to works with each of its depth formats.
    if (FAILED(CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE,
                                 renderTargetFormat)) &&
        !MatchesDisplayFormat(renderTargetFormat, adapterFormat))
        return D3DERR_NOTAVAILABLE;
    return CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                             depthStencilFormat);
}

// Surface format and windowed state are ignored, so the answer depends on the adapter's list
// alone.
HRESULT StandInDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                                    D3DMULTISAMPLE_TYPE multiSampleType, DWORD* outQualityLevels)
{
    const StandInAdapterProfile* profile = FindAdapter(adapter, type);
    if (profile == nullptr || multiSampleType > D3DMULTISAMPLE_16_SAMPLES)
        return D3DERR_INVALIDCALL;
    // No multisampling is accepted even when the profile's list omits it.
    bool offered = multiSampleType == D3DMULTISAMPLE_NONE;
    for (DWORD offeredType : profile->multisampleTypes)
        offered = offered || offeredType == multiSampleType;
    if (!offered)
        return D3DERR_NOTAVAILABLE;
    // One level means quality 0 is the sole valid value. The output is left untouched on failure,
    // so callers should initialise it.
    if (outQualityLevels != nullptr)
        *outQualityLevels = 1;
    return D3D_OK;
}

// Defaults are written into the caller's parameters as the checks proceed, so a refused call may
// still have changed them. The output pointer is null on every failure after the first check.
HRESULT StandInDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, void* focusWindow, DWORD behaviorFlags,
                                      D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** outDevice)
{
    if (outDevice == nullptr || parameters == nullptr)
        return RefuseDevice("no parameters or output pointer");
    *outDevice = nullptr;
    const StandInAdapterProfile* profile = FindAdapter(adapter, type);
    if (profile == nullptr)
        return D3DERR_NOTAVAILABLE;
    // Masking first lets other behaviour flags pass. Software (0x20) with hardware (0x40) gives
    // 0x60, which equals none of the three values and is refused, as is 0.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return RefuseDevice("not exactly one kind of vertex processing");
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        (profile->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0)
        return RefuseDevice("hardware vertex processing without hardware transform and lighting");

    D3DPRESENT_PARAMETERS& p = *parameters;
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    // A full-screen request keeps the unknown format and is refused later, because CheckDeviceType
    // does not accept it as a display format.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed)
        p.BackBufferFormat = profile->desktop.Format;
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferCount > 3)
        return RefuseDevice("back buffer size or count");
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return RefuseDevice("swap effect");
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD)
        return RefuseDevice("multisampling without the discard swap effect");
    DWORD qualities = 0;
    // Relies on the call writing 1 on success: quality 0 passes, and quality 1 fails since 1 >= 1.
    if (FAILED(CheckDeviceMultiSampleType(adapter, type, p.BackBufferFormat, p.Windowed, p.MultiSampleType,
                                          &qualities)) ||
        p.MultiSampleQuality >= qualities)
        return RefuseDevice("multisample type or quality");
    if (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
        (p.PresentationInterval & ~profile->caps.PresentationIntervals) != 0)
        return RefuseDevice("presentation interval");
    // Display modes carry no alpha, so a full-screen A8R8G8B8 back buffer is looked up as
    // X8R8G8B8. A window always uses the desktop's format, so an R5G6B5 back buffer on an X8R8G8B8
    // desktop fails the next check.
    const D3DFORMAT displayFormat =
        p.Windowed ? profile->desktop.Format
                   : (p.BackBufferFormat == D3DFMT_A8R8G8B8
                          ? D3DFMT_X8R8G8B8
                          : (p.BackBufferFormat == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5 : p.BackBufferFormat));
    if (FAILED(CheckDeviceType(adapter, type, displayFormat, p.BackBufferFormat, p.Windowed)))
        return RefuseDevice("back buffer format");
    if (!p.Windowed)
    {
        // Size and format must match one mode exactly; a refresh rate of 0 accepts any rate.
        bool modeFound = false;
        for (const D3DDISPLAYMODE& mode : profile->modes)
            modeFound = modeFound || (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
                                      mode.Format == displayFormat &&
                                      (p.FullScreen_RefreshRateInHz == 0 || mode.RefreshRate == p.FullScreen_RefreshRateInHz));
        if (!modeFound)
            return RefuseDevice("full-screen mode the adapter lacks");
    }
    else if (p.FullScreen_RefreshRateInHz != 0)
    {
        return RefuseDevice("refresh rate for a window");
    }
    if (p.EnableAutoDepthStencil &&
        FAILED(CheckDepthStencilMatch(adapter, type, displayFormat, p.BackBufferFormat, p.AutoDepthStencilFormat)))
        return RefuseDevice("depth format");
    // Works on a copy so that the requested type and ordinal do not alter the profile.
    D3DCAPS9 caps = profile->caps;
    caps.DeviceType = type;
    caps.AdapterOrdinal = adapter;
    // Without a device window the swap chain presents to the focus window.
    if (p.hDeviceWindow == nullptr)
        p.hDeviceWindow = focusWindow;
    StandInDevice* device = new StandInDevice(caps, p, behaviorFlags);
    device->SetFormats(profile->formats);
    *outDevice = device;
    return D3D_OK;
}

UINT StandInDirect3D::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    // The count is a member and is gone after the delete, hence the literal zero below.
    delete this;
    return 0;
}

// Shared gate for the methods that take a device type. The reference type works on every listed
// adapter, hardware needs hasHardwareDevice, and other types give null. The pointer refers into
// m_Profile and is not owned by the caller.
const StandInAdapterProfile* StandInDirect3D::FindAdapter(UINT adapter, D3DDEVTYPE type) const
{
    if (adapter >= m_Profile.adapters.size())
        return nullptr;
    const StandInAdapterProfile& profile = m_Profile.adapters[adapter];
    if (type == D3DDEVTYPE_REF || (type == D3DDEVTYPE_HAL && profile.hasHardwareDevice))
        return &profile;
    return nullptr;
}

HRESULT StandInDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* outIdentifier)
{
    if (adapter >= m_Profile.adapters.size() || outIdentifier == nullptr)
        return D3DERR_INVALIDCALL;
    *outIdentifier = m_Profile.adapters[adapter].identifier;
    return D3D_OK;
}

// Gives the upper bound for the index in EnumAdapterModes with the same format. An unknown adapter
// and a format without modes both give 0.
UINT StandInDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    if (adapter >= m_Profile.adapters.size())
        return 0;
    UINT count = 0;
    for (const D3DDISPLAYMODE& mode : m_Profile.adapters[adapter].modes)
        count += mode.Format == format ? 1 : 0;
    return count;
}

HRESULT StandInDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* outMode)
{
    if (adapter >= m_Profile.adapters.size() || outMode == nullptr)
        return D3DERR_INVALIDCALL;
    UINT seen = 0;
    for (const D3DDISPLAYMODE& mode : m_Profile.adapters[adapter].modes)
    {
        if (mode.Format != format)
            continue;
        // The index counts matching modes, not list positions. With modes X8R8G8B8, R5G6B5,
        // X8R8G8B8, asking for X8R8G8B8 at index 1 returns the third entry.
        if (seen++ == index)
        {
            *outMode = mode;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

// Changes this object's profile, so later mode queries and CreateDevice calls on it see the new
// display. Caps and formats stay as they were, and an unknown adapter is ignored.
void StandInDirect3D::SetAdapterDisplay(UINT adapter, const std::vector<D3DDISPLAYMODE>& modes,
                                        const D3DDISPLAYMODE& desktop)
{
    if (adapter >= m_Profile.adapters.size())
        return;
    m_Profile.adapters[adapter].modes = modes;
    m_Profile.adapters[adapter].desktop = desktop;
}

HRESULT StandInDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* outMode)
{
    if (adapter >= m_Profile.adapters.size() || outMode == nullptr)
        return D3DERR_INVALIDCALL;
    *outMode = m_Profile.adapters[adapter].desktop;
    return D3D_OK;
}

HRESULT StandInDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT backBufferFormat, BOOL windowed)
{
    const StandInAdapterProfile* profile = FindAdapter(adapter, type);
    if (profile == nullptr || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // For a window, an unknown format stands for the desktop's, so there is nothing to match.
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed)
        return D3D_OK;
    if (!MatchesDisplayFormat(backBufferFormat, adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // The display format must be one the adapter shows: its desktop's or a mode's.
    if (profile->desktop.Format == adapterFormat)
        return D3D_OK;
    for (const D3DDISPLAYMODE& mode : profile->modes)
    {
        if (mode.Format == adapterFormat)
            return D3D_OK;
    }
    return D3DERR_NOTAVAILABLE;
}

HRESULT StandInDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                           D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    const StandInAdapterProfile* profile = FindAdapter(adapter, type);
    if (profile == nullptr || !IsDisplayFormat(adapterFormat))
        return D3DERR_INVALIDCALL;
    // The first entry for a format decides; a later duplicate is never consulted.
    for (const StandInFormatSupport& support : profile->formats)
    {
        if (support.format != checkFormat)
            continue;
        // resourceTypes holds one bit per D3DRESOURCETYPE value, so a surface (1) tests bit value
        // 2. Every requested usage must be offered, and a usage of 0 asks for nothing extra.
        if ((support.resourceTypes & (1u << resourceType)) == 0 || (usage & ~support.usages) != 0)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    return D3DERR_NOTAVAILABLE;
}

HRESULT StandInDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* outCaps)
{
    const StandInAdapterProfile* profile = FindAdapter(adapter, type);
    if (outCaps == nullptr)
        return D3DERR_INVALIDCALL;
    if (profile == nullptr)
        return D3DERR_NOTAVAILABLE;
    *outCaps = profile->caps;
    // Overwrites whatever the profile stored, so the caps describe the type and ordinal that were
    // asked for.
    outCaps->DeviceType = type;
    outCaps->AdapterOrdinal = adapter;
    return D3D_OK;
}
