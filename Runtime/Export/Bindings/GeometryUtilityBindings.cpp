// QuarnEngine.GeometryUtility's frustum planes and box test, and Graphics.SetupVertexLights
// and the immediate mesh draws.

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"
#include "Runtime/Geometry/Frustum.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Mono/ManagedLayouts.h"

#include <vector>

namespace script_bindings
{
void GeometryUtility_Internal_ExtractPlanes(MonoArray* planes, Matrix4x4f worldToClip)
{
    // Only an array with room for all six planes is written.
    if (ScriptArrayLength(planes) < kFrustumPlaneCount)
        return;
    ExtractFrustumPlanes(worldToClip, ScriptArrayElements<Plane>(planes));
}

ScriptBool GeometryUtility_TestPlanesAABB(MonoArray* planes, AABB bounds)
{
    const int count = static_cast<int>(ScriptArrayLength(planes));
    return ToScriptBool(IntersectAABBPlanes(count > 0 ? ScriptArrayElements<Plane>(planes) : nullptr, count, bounds));
}

void Graphics_Internal_DrawMeshNow1(MonoObject* mesh, Vector3f position, Quaternionf rotation, std::int32_t materialIndex)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    DrawMeshNow(ScriptWrapperToNativeOrRaise<Mesh>(mesh), position, rotation, materialIndex);
}

void Graphics_Internal_DrawMeshNow2(MonoObject* mesh, Matrix4x4f matrix, std::int32_t materialIndex)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    DrawMeshNowWithMatrix(ScriptWrapperToNativeOrRaise<Mesh>(mesh), matrix, materialIndex);
}

void Graphics_SetupVertexLights(MonoArray* lights)
{
    const std::uint32_t count = ScriptArrayLength(lights);
    std::vector<Light*> list(count, nullptr);
    for (std::uint32_t i = 0; i < count; ++i)
        list[i] = ScriptWrapperToNativeOrNull<Light>(ScriptArrayElements<MonoObject*>(lights)[i]);
    SetupVertexLights(list);
}
} // namespace script_bindings
