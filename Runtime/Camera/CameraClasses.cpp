#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Pipeline.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererAccess.h"
#include "Runtime/Camera/TexturePassHooks.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptPassHooks.h"

ENGINE_LIBRARY_CLASSES(Camera)
{
    RegisterClassCallbacks(Filter::kClassID, &Filter::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Pipeline::kClassID, &Pipeline::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(PipelineManager::kClassID, &PipelineManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Camera::kClassID, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
    RegisterClassCallbacks(Light::kClassID, &Light::RegisterClass, &Light::InitializeClass, nullptr);
    RegisterClassCallbacks(Projector::kClassID, &Projector::RegisterClass, &Projector::InitializeClass, nullptr);
    RegisterClassCallbacks(RenderLayer::kClassID, &RenderLayer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Skybox::kClassID, &Skybox::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(RenderSettings::kClassID, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass,
                           nullptr);
    RegisterClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr);
    RegisterClassCallbacks(Flare::kClassID, &Flare::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(LensFlare::kClassID, &LensFlare::RegisterClass, &LensFlare::InitializeClass, nullptr);
    RegisterClassCallbacks(FlareLayer::kClassID, &FlareLayer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(Halo::kClassID, &Halo::RegisterClass, &Halo::InitializeClass, nullptr);
    RegisterClassCallbacks(HaloLayer::kClassID, &HaloLayer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(HaloManager::kClassID, &HaloManager::RegisterClass, nullptr, nullptr);
    // Lights registered before the first camera drew still keep their flares: the flare
    // manager is there from the start.
    SetFlareRegistry(&GetFlareManager());
    // The screen's viewport after a render-texture switch is flipped for the device here.
    SetScreenViewportFlipHook(&FlipRectForDevice);
    // A script's Material.SetPass asks the render loop for the quality check and the
    // lighting state of its pass.
    SetScriptPassHooks(&IsScriptPassAllowedByQuality, &SetupScriptPassLighting);
    // Material curves and visibility-culled animations, below the renderers, reach them
    // through this.
    InstallRendererComponentAccess();
    // Grab and off-screen passes project their textures with the current camera's matrices.
    InstallTexturePassCameraHooks();
    // A material that takes a shader grabbing the screen makes cameras render through a
    // texture.
    SetScreenCopyRequestCallback([] { ImageFilters::SetForceScreenCopy(true); });
    // Scripts with "OnRenderImage" join and leave the filter chain of the camera beside them.
    SetCameraImageFilterHooks(
        [](GameObject& gameObject, ImageFilter& filter) {
            if (Camera* camera = gameObject.QueryComponent<Camera>())
                camera->GetImageFilters().AddFilter(filter);
        },
        [](GameObject& gameObject, ImageFilter& filter) {
            if (Camera* camera = gameObject.QueryComponent<Camera>())
                camera->GetImageFilters().RemoveFilter(filter);
        });
}
