#pragma once
// The device calls that applying a pass state makes, with the state's values resolved once
// beforehand: what a pass costs when nothing but the calls themselves is left. A whole pass
// also sets its texture combiners, which the pass variant adds.

#include "External/vexil/Library/PassState.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color.h"

#include <benchmark/benchmark.h>

// `extraCalls(device)` runs after the state's calls in every iteration.
template <class ExtraCalls>
inline void RunResolvedDeviceCalls(benchmark::State& state, GfxDevice& device, const PassState& s,
                                   ExtraCalls extraCalls)
{
    const float reference = s.alphaReference.Resolve();
    const Vector4f color = s.color.Resolve();
    const float colorValues[4] = {color.x, color.y, color.z, color.w};
    const ColorRGBAf diffuse{color.x, color.y, color.z, color.w};
    const ColorRGBAf black{0, 0, 0, 1};
    for (auto _ : state)
    {
        device.SetGpuPrograms(-1, 0, -1, 0);
        device.DisableFog();
        device.SetDepthState(s.depthWrite, s.depthCompare);
        device.SetDepthOffset(0.0f, 0.0f);
        device.SetColorMask(s.colorMask);
        device.SetAlphaTest(s.alphaCompare, reference, s.alphaToMask);
        device.SetCullMode(s.cullMode);
        device.SetBlendFunc(s.blendSource, s.blendDestination);
        device.SetLighting(s.lighting, s.separateSpecular);
        device.SetColorMaterial(s.colorMaterial);
        device.SetMaterial(black, diffuse, black, black, 0.0f);
        device.SetColor(colorValues);
        device.SetBlendColor(black);
        extraCalls(device);
        benchmark::ClobberMemory();
    }
}

inline void RunResolvedPassStateDeviceCalls(benchmark::State& state, GfxDevice& device, const PassState& s)
{
    RunResolvedDeviceCalls(state, device, s, [](GfxDevice&) {});
}

// A pass without fragment programs binds its combiners from unit 0.
inline void RunResolvedPassDeviceCalls(benchmark::State& state, GfxDevice& device, const Pass& pass)
{
    const TextureCombinersHandle combiners = pass.GetCombiners();
    RunResolvedDeviceCalls(state, device, pass,
                           [combiners](GfxDevice& target) { target.SetTextureCombiners(combiners, 0); });
}
