#pragma once
// Start-up and shutdown of the shader system, as the engine's start with graphics and
// its shutdown call them.
//
// The shader-language runtime (parsed shaders, pass state, property sheets, the texture
// override) has not landed yet, so there is no global state to create or free beyond
// the record that the start-up ran; the calls exist so that start-up and shutdown keep
// their order when it lands.

// Runs once: a second call before CleanupShaderSystem does nothing. Must run before any
// shader or material is created.
void InitializeShaderSystem();
// At shutdown, after all objects are gone; a later InitializeShaderSystem starts afresh.
void CleanupShaderSystem();
bool IsShaderSystemInitialized();

struct ColorRGBAf;

// Clears the current target; the device's Clear with the same arguments.
void ClearWithColorWorkaround(bool clearColor, bool clearDepth, const ColorRGBAf& color, float depth);
