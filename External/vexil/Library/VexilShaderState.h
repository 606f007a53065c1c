#pragma once
// The shader system as the graphics devices see it (ShaderStateInterface): property values
// and texture environments through the current shader, texture binding and error reports.

// Registers the one instance with the device layer, or takes it back.
void RegisterVexilShaderState();
void UnregisterVexilShaderState();
