// QuarnEngine.LayerMask: layer names and numbers.

#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace script_bindings
{
// A number outside the layer table names no layer: the empty name, as for an unnamed one.
MonoString* LayerMask_LayerToName(std::int32_t layer)
{
    if (layer < 0 || layer >= kLayerCount)
        return CStringToScriptString("");
    return StdStringToScriptString(LayerToString(layer));
}

std::int32_t LayerMask_NameToLayer(MonoString* layerName)
{
    return StringToLayer(ScriptStringToStdString(layerName));
}
} // namespace script_bindings
