/*
 * Turns a script array of lights into a fixed array of native pointers. Every slot is cleared
 * first and each element keeps its index, so one that is not a Light leaves a null that still
 * counts in the result.
 */
#include "Runtime/Export/Bindings/TerrainScriptLights.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Mono/ManagedLayouts.h"

#include <algorithm>

int GatherScriptLights(MonoArray* lights, ScriptLights& gathered)
{
    gathered.fill(nullptr);
    // An array of 20 gives 16, one of 3 gives 3.
    const int count = std::min(ScriptArrayCount(lights), kMaximumScriptLights);
    if (count == 0)
        return 0;
    MonoObject* const* elements = ScriptArrayElements<MonoObject*>(lights);
    for (int i = 0; i < count; ++i)
    {
        Object* object = ScriptWrapperToObject(elements[i]);
        gathered[static_cast<std::size_t>(i)] =
            object != nullptr && object->IsDerivedFrom(Light::kClassID) ? static_cast<Light*>(object) : nullptr;
    }
    return count;
}
