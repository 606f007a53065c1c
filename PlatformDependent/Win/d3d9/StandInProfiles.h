#pragma once
// Adapter profiles the stand-in answers from: what a board says of itself (capabilities,
// identifier, formats, modes, multisampling). The player's profile is the reference
// adapter: what the stand-in itself can run. Tests build others to stand for real boards.

#include "PlatformDependent/Win/d3d9api/D3D9Types.h"

#include <string>
#include <vector>

class DisplaySystem;

// A format the adapter takes for some resource types with some usages.
struct StandInFormatSupport
{
    D3DFORMAT format;
    // Bit (1 << D3DRESOURCETYPE) for each type the format serves.
    DWORD resourceTypes;
    // The usages allowed beyond none.
    DWORD usages;
};

struct StandInAdapterProfile
{
    D3DCAPS9 caps = {};
    D3DADAPTER_IDENTIFIER9 identifier = {};
    // CheckDeviceType accepts the hardware device type only when set; the reference
    // device type is always there.
    bool hasHardwareDevice = false;
    std::vector<StandInFormatSupport> formats;
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // Multisample types the adapter offers beyond 0.
    std::vector<DWORD> multisampleTypes;
};

struct StandInProfile
{
    std::vector<StandInAdapterProfile> adapters;
};

// The reference adapter: shaders 2.0 (pixel shaders 1.1 too), 8 stages and lights,
// transform and lighting, cube, volume and projected textures, DXT, A8, L8, A8L8, L16,
// R32F and A16B16G16R16F targets, automatic mip maps, anisotropy 16, scissor, both depth
// biases, blend factor, border and mirror-once addressing, multisampling 2 and 4, both
// presentation intervals. Without a display the desktop is 1024 x 768 X8R8G8B8 at 60 Hz.
StandInAdapterProfile MakeStandInReferenceAdapter();

// The player's adapter: the reference adapter with the modes and the desktop of the
// system's first display (16-bit modes as R5G6B5, others as X8R8G8B8; a refresh rate the
// system leaves to itself counts 60 Hz). Without a display, or one that reports no
// desktop, the reference adapter's own modes and desktop stay.
StandInAdapterProfile MakeStandInPlayerAdapter(DisplaySystem* display);

// The adapter no longer takes the format for anything.
void RemoveStandInFormat(StandInAdapterProfile& adapter, D3DFORMAT format);

// Sets the identifier's text fields, vendor and driver version (four 16-bit parts).
void SetStandInAdapterIdentity(StandInAdapterProfile& adapter, const std::string& description,
                               const std::string& driver, DWORD vendorId, const WORD version[4]);
