#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"

#include <memory>

namespace
{
std::unique_ptr<StandInProfile>& ProfileInForce()
{
    static std::unique_ptr<StandInProfile> profile;
    return profile;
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
    return (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) ||
           (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5);
}
} // namespace

void SetStandInProfile(const StandInProfile& profile)
{
    ProfileInForce() = std::make_unique<StandInProfile>(profile);
}

const StandInProfile& GetStandInProfile()
{
    if (ProfileInForce() == nullptr)
    {
        StandInProfile reference;
        reference.adapters.push_back(MakeStandInReferenceAdapter());
        SetStandInProfile(reference);
    }
    return *ProfileInForce();
}

void ResetStandInProfile()
{
    ProfileInForce().reset();
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new StandInDirect3D(GetStandInProfile());
}

UINT StandInDirect3D::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    delete this;
    return 0;
}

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
        if (seen++ == index)
        {
            *outMode = mode;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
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
    for (const StandInFormatSupport& support : profile->formats)
    {
        if (support.format != checkFormat)
            continue;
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
    outCaps->DeviceType = type;
    outCaps->AdapterOrdinal = adapter;
    return D3D_OK;
}
