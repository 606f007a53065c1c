#pragma once
// What textures do with the global shader texture properties ("white", "_CubeNormalize",
// a render texture a script publishes …). The property sheets live in the shader
// library, which registers these at start-up; until then they are null and nothing is
// bound.

class Texture;

struct GlobalTextureBindings
{
    // Binds the texture under the name in the global property sheet.
    void (*bindGlobalTexture)(const char* name, Texture& texture) = nullptr;
    // Sets the texture-coordinate generation mode of the name's global environment.
    void (*setGlobalTexGen)(const char* name, int mode) = nullptr;
    // Makes the name's global environment take the lightmap override when bound.
    void (*markLightmapEnvironment)(const char* name) = nullptr;
    // Back to the identity transform (scale, offset, rotation, matrix).
    void (*resetGlobalTransform)(const char* name) = nullptr;
};

void SetGlobalTextureBindings(const GlobalTextureBindings& bindings);
const GlobalTextureBindings& GetGlobalTextureBindings();
