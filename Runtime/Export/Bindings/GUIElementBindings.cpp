// QuarnEngine.GUIElement and GUILayer: the screen rectangles of GUI elements and the
// element under a screen point. Of a script's screen position only x and y count; a null
// or destroyed camera argument is no camera.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace script_bindings
{
ScriptBool GUIElement_HitTest(MonoObject* self, Vector3f screenPosition, MonoObject* camera)
{
    GUIElement& element = ScriptWrapperToNativeOrRaise<GUIElement>(self);
    return ToScriptBool(
        element.HitTest(Vector2f{screenPosition.x, screenPosition.y}, ScriptWrapperToNativeOrNull<Camera>(camera)));
}

Rectf GUIElement_GetScreenRect(MonoObject* self, MonoObject* camera)
{
    GUIElement& element = ScriptWrapperToNativeOrRaise<GUIElement>(self);
    return element.GetScreenRect(ScriptWrapperToNativeOrNull<Camera>(camera));
}

MonoObject* GUILayer_HitTest(MonoObject* self, Vector3f screenPosition)
{
    GUILayer& layer = ScriptWrapperToNativeOrRaise<GUILayer>(self);
    return GetScriptWrapper(layer.HitTest(Vector2f{screenPosition.x, screenPosition.y}));
}
} // namespace script_bindings
