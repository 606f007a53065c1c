#pragma once
// The capabilities record filled from Direct3D 9, and the vendor and driver rules that
// correct it. Runs once, before the device exists, from the Direct3D object alone.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"

#include <string>

struct GraphicsCaps;

// The Direct3D capabilities of adapter 0 and the device type in use: the Direct3D half
// of the capabilities record, which the device's parts read directly.
extern D3DCAPS9 gD3D9Caps;

// Where the video memory of a board comes from; the platform's query by default.
typedef void (*D3D9VideoMemoryQuery)(int& outMegabytes);
// Null restores the platform's query.
void SetD3D9VideoMemoryQuery(D3D9VideoMemoryQuery query);

// Fills the record and d3dCaps from adapter 0 of the Direct3D object for the device type,
// testing formats against the default adapter format, prints the adapter summary and
// applies the driver rules.
void InitD3D9Caps(GraphicsCaps& caps, D3DCAPS9& d3dCaps, IDirect3D9& d3d, D3DDEVTYPE deviceType,
                  D3DFORMAT adapterFormat);

// The vendor and driver rules; the driver version as Direct3D reports it (high and low
// 32-bit parts, each two 16-bit numbers). Every notice goes to the console.
void ApplyD3D9DriverWorkarounds(GraphicsCaps& caps, D3DCAPS9& d3dCaps, DWORD vendorId, DWORD driverHigh,
                                DWORD driverLow);

// The vendor's name, or "Unknown (ID=%x)".
std::string GetD3D9VendorName(DWORD vendorId);
