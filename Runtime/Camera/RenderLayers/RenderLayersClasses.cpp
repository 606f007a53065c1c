#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"

ENGINE_LIBRARY_CLASSES(RenderLayers)
{
    RegisterClassCallbacks(GUIElement::kClassID, &GUIElement::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(GUILayer::kClassID, &GUILayer::RegisterClass, nullptr, nullptr);
}
