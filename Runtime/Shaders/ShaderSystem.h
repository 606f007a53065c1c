#pragma once
// Start-up and shutdown of the shader system, as the engine's start with graphics and
// its shutdown call them.
//
// Runs once: a second call before CleanupShaderSystem does nothing. Must run before any
// shader or material is created. Makes global property sheet 0, resets the global texture
// override, and registers the shader system with the device layer (shader state and
// channel-binding errors).
void InitializeShaderSystem();
// At shutdown, after all objects are gone: the default shader (when it still exists),
// the error shader, the global sheets, the default pass state and the keyword table are
// freed; a later InitializeShaderSystem starts afresh. Property identifiers stay: static
// property names all over the engine hold them for the life of the process.
void CleanupShaderSystem();

class IntShader;
class Pass;
class PropertySheet;

// Starts the shader system, makes the base-state text's first subshader the state every
// later parse starts from, and parses the error shader ("Default"). Does its work while
// no error shader exists and a graphics device does; every Shader constructor calls it.
void EnsureShaderSystem();
// Null before EnsureShaderSystem did its work.
IntShader* GetErrorShader();
// The error shader's property sheet, from its defaults.
PropertySheet* GetErrorShaderSheet();
// The first pass, of any subshader, whose light mode tag names the light mode (ignoring
// case); null when none does.
Pass* FindPassByLightMode(const IntShader& shader, int lightMode);
bool IsShaderSystemInitialized();

struct ColorRGBAf;

// Clears the current target; the device's Clear with the same arguments.
void ClearWithColorWorkaround(bool clearColor, bool clearDepth, const ColorRGBAf& color, float depth);
