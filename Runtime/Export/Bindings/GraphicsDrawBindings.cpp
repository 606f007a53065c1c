// QuarnEngine.Graphics's one-frame mesh draws, its GUI texture draw and its full-screen
// blits.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawOnceRenderer.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Gui/Rendering/DrawGUITexture.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Common end of both DrawMesh entry points. It packs the arguments into a heap-allocated renderer
// and queues it, so the mesh is not drawn during the script's call.
void QueueDraw(MonoObject* mesh, const Matrix4x4f& matrix, MonoObject* material, std::int32_t layer,
               MonoObject* camera, std::int32_t submeshIndex, MonoObject* properties, ScriptBool castShadows,
               ScriptBool receiveShadows)
{
    // The material by instance ID, its class untested.
    PPtr<Material> materialReference;
    // Instance ID 0 stands for no material. A null material is therefore queued as an empty
    // reference instead of raising.
    materialReference.SetInstanceID(material != nullptr ? GetScriptWrapperInstanceID(material) : 0);
    auto* renderer = new DrawOnceRenderer(matrix, ScriptWrapperToNativeOrNull<Mesh>(mesh), materialReference, layer,
                                          castShadows != 0, receiveShadows != 0, submeshIndex);
    // The block's records as they are now: the script may change or drop it afterwards.
    if (properties != nullptr)
        if (auto* block = ReadFirstField<ScriptMaterialPropertyBlock*>(properties))
            renderer->SetPropertyBlock(block->block);
    // Queueing comes last because the renderer must already carry its property block. Nothing here
    // deletes the renderer, so this call is where it leaves this function's hands. A null camera
    // is passed on as null.
    QueueDrawOnceRenderer(renderer, ScriptWrapperToNativeOrNull<Camera>(camera));
}
} // namespace

namespace script_bindings
{
// Builds the matrix from position and rotation alone, so this form carries no scale; a script that
// needs one uses the matrix form.
void Graphics_Internal_DrawMeshTR(MonoObject* mesh, Vector3f position, Quaternionf rotation, MonoObject* material,
                                  std::int32_t layer, MonoObject* camera, std::int32_t submeshIndex,
                                  MonoObject* properties, ScriptBool castShadows, ScriptBool receiveShadows)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    QueueDraw(mesh, matrix, material, layer, camera, submeshIndex, properties, castShadows, receiveShadows);
}

void Graphics_Internal_DrawMeshMatrix(MonoObject* mesh, Matrix4x4f matrix, MonoObject* material, std::int32_t layer,
                                      MonoObject* camera, std::int32_t submeshIndex, MonoObject* properties,
                                      ScriptBool castShadows, ScriptBool receiveShadows)
{
    QueueDraw(mesh, matrix, material, layer, camera, submeshIndex, properties, castShadows, receiveShadows);
}

// The mesh draws above only queue, but this hands its rectangle to DrawGUITexture directly.
// Texture and material may both be null and are passed on as such.
void Graphics_DrawTexture(Rectf screenRect, MonoObject* texture, Rectf sourceRect, std::int32_t leftBorder,
                          std::int32_t rightBorder, std::int32_t topBorder, std::int32_t bottomBorder,
                          ColorRGBAf color, MonoObject* material)
{
    ColorRGBA32 bytes;
    // The script's floating-point color is reduced to the 32-bit form that DrawGUITexture takes.
    bytes.FromColorRGBAf(color);
    DrawGUITexture(screenRect, ScriptWrapperToNativeOrNull<Texture>(texture), sourceRect, leftBorder, rightBorder,
                   topBorder, bottomBorder, bytes, ScriptWrapperToNativeOrNull<Material>(material));
}

// Null source and destination are passed through as null pointers instead of raising.
void Graphics_Blit(MonoObject* source, MonoObject* dest)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    ImageFilters::Blit(ScriptWrapperToNativeOrNull<Texture>(source), ScriptWrapperToNativeOrNull<RenderTexture>(dest));
}

// Adds a material and a pass to the plain blit. The pass number is forwarded unchecked.
void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* dest, MonoObject* mat, std::int32_t pass)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    Material* material = ScriptWrapperToNativeOrNull<Material>(mat);
    // BlitMaterial takes the material by reference, so null has to stop here. It is logged, not
    // raised, and the script carries on; by then the GUI's draws have already been flushed.
    if (material == nullptr)
    {
        ErrorString("Graphics.Blit: material is null");
        return;
    }
    ImageFilters::BlitMaterial(ScriptWrapperToNativeOrNull<Texture>(source),
                               ScriptWrapperToNativeOrNull<RenderTexture>(dest), *material, pass);
}

// Follows Graphics_Internal_BlitMaterial, with an array of offsets in place of the pass.
void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* dest, MonoObject* mat, MonoArray* offsets)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    Material* material = ScriptWrapperToNativeOrNull<Material>(mat);
    if (material == nullptr)
    {
        ErrorString("Graphics.BlitMultiTap: material is null");
        return;
    }
    // The elements are passed by pointer with their count. For an empty array the pointer is null
    // and the count 0, so the element address is not taken.
    const std::uint32_t count = ScriptArrayLength(offsets);
    ImageFilters::BlitMultiTap(ScriptWrapperToNativeOrNull<Texture>(source),
                               ScriptWrapperToNativeOrNull<RenderTexture>(dest), *material,
                               count > 0 ? ScriptArrayElements<Vector2f>(offsets) : nullptr, count);
}
} // namespace script_bindings
