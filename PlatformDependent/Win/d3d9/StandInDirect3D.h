#pragma once
// The stand-in's Direct3D object: adapters answered from a profile. Direct3DCreate9 makes
// one over the profile in force, which is the reference adapter unless a test or the
// player's test build chose another.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "PlatformDependent/Win/d3d9/StandInProfiles.h"

class StandInDirect3D final : public IDirect3D9
{
public:
    explicit StandInDirect3D(StandInProfile profile) : m_Profile(std::move(profile)) {}

    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;

    UINT GetAdapterCount() override { return static_cast<UINT>(m_Profile.adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* outIdentifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* outMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* outMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* outCaps) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* outQualityLevels) override;
    // Checks the parameters as Direct3D does; a refusal is reported on the console.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, void* focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** outDevice) override;

    const StandInProfile& GetProfile() const { return m_Profile; }
    // Replaces the adapter's modes and desktop: the player's adapter follows the display,
    // whose modes are known only once the video has started. Nothing for another adapter.
    void SetAdapterDisplay(UINT adapter, const std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE& desktop);

private:
    ~StandInDirect3D() override = default;
    // The adapter when it exists and offers the device type; null otherwise.
    const StandInAdapterProfile* FindAdapter(UINT adapter, D3DDEVTYPE type) const;

    StandInProfile m_Profile;
    UINT m_RefCount = 1;
};

// The profile the next Direct3DCreate9 answers from.
void SetStandInProfile(const StandInProfile& profile);
const StandInProfile& GetStandInProfile();
// Back to the reference adapter.
void ResetStandInProfile();
// Whether a profile was set since the last reset (the reference adapter taken by default
// does not count).
bool IsStandInProfileChosen();

// Null unless the SDK version is 32, as Direct3D 9.0c answers.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// Offers or withdraws the stand-in as the process's "d3d9.dll", exporting Direct3DCreate9.
void OfferStandInD3D9Library(bool offer);
