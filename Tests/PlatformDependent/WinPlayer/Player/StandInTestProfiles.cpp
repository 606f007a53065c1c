#include "Tests/PlatformDependent/WinPlayer/Player/StandInTestProfiles.h"

#include "PlatformDependent/Win/d3d9/StandInDirect3D.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
struct NamedBoard
{
    // Lookup compares this exactly, case included. A null description leaves the first adapter's
    // identity as the reference adapter made it.
    const char* name;
    const char* description;
    std::function<void(StandInProfile&)> change;
};

// The profile must already hold an adapter, since front() of an empty vector is undefined.
StandInAdapterProfile& Board(StandInProfile& profile)
{
    return profile.adapters.front();
}

const std::vector<NamedBoard>& Boards()
{
    // Built on the first call and shared afterwards; its order is the order in which names are
    // listed.
    static const std::vector<NamedBoard> boards = {
        {"reference", nullptr, [](StandInProfile&) {}},
        {"vertex-shader-1.1", "vertex shaders 1.1",
         [](StandInProfile& p) { Board(p).caps.VertexShaderVersion = D3DVS_VERSION(1, 1); }},
        {"pixel-shader-1.1", "pixel shaders 1.1",
         [](StandInProfile& p) { Board(p).caps.PixelShaderVersion = D3DPS_VERSION(1, 1); }},
        {"no-pixel-shaders", "no pixel shaders",
         [](StandInProfile& p) { Board(p).caps.PixelShaderVersion = 0; }},
        {"no-transform-and-lighting", "no transform and lighting",
         [](StandInProfile& p) {
             Board(p).caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
             // Clears this one capability bit and leaves the others of DevCaps as they were.
             Board(p).caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
         }},
        {"no-dxt", "no DXT",
         [](StandInProfile& p) {
             for (const D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
                 RemoveStandInFormat(Board(p), format);
         }},
        {"multisample-2-8", "multisampling 2 and 8 without the immediate interval",
         [](StandInProfile& p) {
             Board(p).multisampleTypes = {2, 8};
             Board(p).caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
         }},
        // A second adapter whose description names the performance tool: the device is
        // made on it.
        {"perfhud", nullptr,
         [](StandInProfile& p) {
             StandInAdapterProfile second = MakeStandInReferenceAdapter();
             const WORD version[4] = {9, 0, 0, 1};
             SetStandInAdapterIdentity(second, "NVIDIA PerfHUD", "quarn_d3d9_standin.dll", 0x10DE, version);
             // Appended behind the reference adapter, so Board() still means the first one.
             p.adapters.push_back(second);
         }},
    };
    return boards;
}
} // namespace

bool MakeStandInTestProfile(const std::string& name, StandInProfile& outProfile)
{
    for (const NamedBoard& board : Boards())
    {
        if (name != board.name)
            continue;
        StandInProfile profile;
        profile.adapters.push_back(MakeStandInReferenceAdapter());
        if (board.description != nullptr)
        {
            const WORD version[4] = {9, 0, 0, 1};
            SetStandInAdapterIdentity(Board(profile),
                                      std::string("Quarn Direct3D 9 stand-in, ") + board.description,
                                      "quarn_d3d9_standin.dll", 0x0000, version);
        }
        board.change(profile);
        // Assigned only on a match, so an unknown name leaves the caller's profile untouched.
        outProfile = std::move(profile);
        return true;
    }
    return false;
}

std::vector<std::string> StandInTestProfileNames()
{
    std::vector<std::string> names;
    for (const NamedBoard& board : Boards())
        names.emplace_back(board.name);
    return names;
}

bool ChooseStandInProfileFromEnvironment()
{
    const char* name = std::getenv("QUARN_D3D9_STANDIN_PROFILE");
    if (name == nullptr)
        return true;
    StandInProfile profile;
    if (!MakeStandInTestProfile(name, profile))
    {
        std::fprintf(stderr, "Unknown Direct3D 9 stand-in profile '%s'; known:", name);
        for (const std::string& known : StandInTestProfileNames())
            std::fprintf(stderr, " %s", known.c_str());
        std::fprintf(stderr, "\n");
        return false;
    }
    SetStandInProfile(profile);
    return true;
}
