#pragma once
// The five shadow keywords receivers' shaders are chosen by. Exactly one of
// "SHADOWS_OFF", "SHADOWS_NATIVE", "SHADOWS_CUBE" and "SHADOWS_SCREEN" is on at a time;
// "SHADOWS_PCF4" is on beside a shadowed one for soft shadows.

// "SHADOWS_OFF" on, the other four off.
void ResetShadowKeywords();
// Shadows of a light of that type (0 spot, 1 directional, 2 point) and shadow type
// (1 hard, 2 soft): sampled from the screen-space texture, a cube map (point lights) or
// the map itself; "SHADOWS_PCF4" only for soft shadows where soft shadows are allowed.
void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed);
