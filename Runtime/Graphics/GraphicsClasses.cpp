#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"

ENGINE_LIBRARY_CLASSES(Graphics)
{
    RegisterClassCallbacks(Texture::kClassID, &Texture::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(RenderTexture::kClassID, &RenderTexture::RegisterClass, nullptr, nullptr);
}
