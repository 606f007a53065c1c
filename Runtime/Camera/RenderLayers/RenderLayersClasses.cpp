/*
 * Registers the GUI element, layer, text and texture classes, pairing each class ID with that
 * class's own RegisterClass function and passing null for the two remaining callbacks, so a
 * further class needs its own line.
 */
#include "Runtime/BaseClasses/EngineLibraryClasses.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"

ENGINE_LIBRARY_CLASSES(RenderLayers)
{
    RegisterClassCallbacks(GUIElement::kClassID, &GUIElement::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(GUILayer::kClassID, &GUILayer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(GUIText::kClassID, &GUIText::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(GUITexture::kClassID, &GUITexture::RegisterClass, nullptr, nullptr);
}
