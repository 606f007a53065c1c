#pragma once
// What a script's Material.SetPass asks of the render loop before it applies a pass:
// whether the current quality level allows the pass, and the fixed-function lighting
// state the pass starts from. The camera library registers both at start-up; until then
// every pass is allowed and no lighting state is set.

class Material;

using PassQualityCheck = bool (*)(int pass, Material& material);
using PassLightingSetup = void (*)(int pass, Material& material);

// Null for either restores its default.
void SetScriptPassHooks(PassQualityCheck qualityCheck, PassLightingSetup lightingSetup);

bool IsPassAllowedByQuality(int pass, Material& material);
void SetupPassLighting(int pass, Material& material);
