// QuarnEngine.Mesh: vertex channels, triangles, sub-meshes and bounds as whole arrays
// copied in both directions; the binding never keeps a pointer into a script array.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/MeshScriptTypes.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Mesh/Renderers/CombineMeshes.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/BindScriptWrapper.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <vector>

namespace
{
// A channel is empty or one element per vertex, so its own size is the vertex count.
template <class T>
MonoArray* ChannelArray(const std::vector<T>& channel, MonoClass* ManagedClassCache::*elementClass)
{
    // The data() of an empty vector is not a pointer to rely on, so an empty channel passes null
    // together with the length 0.
    return NewScriptArrayFromData(channel.empty() ? nullptr : channel.data(), channel.size(), CachedManagedClass(elementClass));
}

// Gives a typed pointer straight into the script array, or null when it has no elements. T must
// have the memory layout of the array's element type, since nothing is converted or checked here.
// Setters pair the pointer with ScriptArrayCount of the same array and use it within the one call.
template <class T>
const T* ArrayData(MonoArray* array)
{
    return ScriptArrayLength(array) != 0 ? ScriptArrayElements<T>(array) : nullptr;
}

// The unsigned indices are copied bit for bit into an array of 32-bit ints. An index of 7 reads as
// 7, while one of 0x80000000 or more would show up as negative in the script.
MonoArray* IndexArray(const std::vector<std::uint32_t>& indices)
{
    return NewScriptArrayFromData(indices.empty() ? nullptr : indices.data(), indices.size(),
                                  CachedManagedClass(&ManagedClassCache::systemInt32));
}

// Script indices are 32-bit ints taken bit for bit, so a negative one is compared with
// the vertex count as the large unsigned value it is.
const std::uint32_t* IndexData(MonoArray* array)
{
    return ArrayData<std::uint32_t>(array);
}
} // namespace

namespace script_bindings
{
// Makes the native mesh behind a script Mesh object and ties the two together. With a null script
// object the native mesh is still created and awakened, but gets no wrapper.
void Mesh_Internal_Create(MonoObject* mono)
{
    Object* mesh = CreateObjectOfClass(Mesh::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    // When creation fails the script object is left unbound.
    if (mesh == nullptr)
        return;
    // Awakening comes before binding, so the mesh has been through its awake step by the time the
    // script object leads to it.
    mesh->AwakeAfterLoad(AwakeMode::Instantiated);
    if (mono != nullptr)
        BindScriptWrapper(AsScriptWrapper(mono), mesh);
}

void Mesh_Clear(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).Clear();
}

// The script gets a copy, so editing its elements leaves the mesh as it was until the array is
// assigned back through the setter.
MonoArray* Mesh_get_vertices(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_Vertices, &ManagedClassCache::vector3);
}

void Mesh_set_vertices(MonoObject* self, MonoArray* value)
{
    // A null array raises here, before the mesh is resolved. ArrayData alone could not make the
    // difference, as it also gives null for an empty array, which is a valid value.
    if (value == nullptr)
        RaiseNullReference();
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetVertices(ArrayData<Vector3f>(value), ScriptArrayCount(value));
}

MonoArray* Mesh_get_normals(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_Normals, &ManagedClassCache::vector3);
}

// There is no null test of its own here: the array goes to ArrayData and ScriptArrayCount as it
// comes.
void Mesh_set_normals(MonoObject* self, MonoArray* value)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetNormals(ArrayData<Vector3f>(value), ScriptArrayCount(value));
}

MonoArray* Mesh_get_tangents(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_Tangents, &ManagedClassCache::vector4);
}

void Mesh_set_tangents(MonoObject* self, MonoArray* value)
{
    // As with vertices, null raises, while an empty array reaches SetTangents as a null pointer
    // with the count 0.
    if (value == nullptr)
        RaiseNullReference();
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetTangents(ArrayData<Vector4f>(value), ScriptArrayCount(value));
}

MonoArray* Mesh_get_uv(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_UV, &ManagedClassCache::vector2);
}

void Mesh_set_uv(MonoObject* self, MonoArray* value)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetUV(ArrayData<Vector2f>(value), ScriptArrayCount(value));
}

// The script's uv2 is the native channel m_UV1: scripts count the sets from one, the mesh from
// zero.
MonoArray* Mesh_get_uv2(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_UV1, &ManagedClassCache::vector2);
}

void Mesh_set_uv2(MonoObject* self, MonoArray* value)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetUV1(ArrayData<Vector2f>(value), ScriptArrayCount(value));
}

AABB Mesh_get_bounds(MonoObject* self)
{
    // This reads the stored box; nothing is recomputed from the vertices at this point.
    return ScriptWrapperToNativeOrRaise<Mesh>(self).m_LocalAABB;
}

void Mesh_set_bounds(MonoObject* self, AABB value)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetBounds(value);
}

MonoArray* Mesh_get_colors(MonoObject* self)
{
    // The mesh is resolved before the temporary vector is allocated, because a raise would skip
    // the vector's destructor.
    const std::vector<ColorRGBA32>& stored = ScriptWrapperToNativeOrRaise<Mesh>(self).m_Colors;
    // The mesh stores ColorRGBA32 and scripts see ColorRGBAf, so the colors are converted one by
    // one into a temporary, which ChannelArray then copies into the script array.
    std::vector<ColorRGBAf> colors(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        colors[i] = stored[i].ToColorRGBAf();
    return ChannelArray(colors, &ManagedClassCache::color);
}

void Mesh_set_colors(MonoObject* self, MonoArray* value)
{
    // No conversion loop is needed in this direction: SetColors takes the float colors as they lie
    // in the script array.
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetColors(ArrayData<ColorRGBAf>(value), ScriptArrayCount(value));
}

void Mesh_RecalculateBounds(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).RecalculateBounds();
}

void Mesh_RecalculateNormals(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).RecalculateNormals();
}

void Mesh_Optimize(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).Optimize();
}

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    // The vector is still empty when self is resolved and is filled after that, so a raise
    // abandons no index data.
    std::vector<std::uint32_t> triangles;
    ScriptWrapperToNativeOrRaise<Mesh>(self).GetTriangles(triangles);
    return IndexArray(triangles);
}

void Mesh_set_triangles(MonoObject* self, MonoArray* value)
{
    Mesh& mesh = ScriptWrapperToNativeOrRaise<Mesh>(self);
    // Assigning the whole list collapses the mesh to one sub-mesh. The count is set first so that
    // sub-mesh 0 is there to receive the indices; a mesh that had three sub-meshes ends with one
    // holding the full list.
    mesh.SetSubMeshCount(1);
    mesh.SetTriangles(IndexData(value), ScriptArrayCount(value), 0, false);
}

MonoArray* Mesh_GetTriangles(MonoObject* self, std::int32_t submesh)
{
    std::vector<std::uint32_t> triangles;
    ScriptWrapperToNativeOrRaise<Mesh>(self).GetSubMeshTriangles(triangles, submesh);
    return IndexArray(triangles);
}

// Replaces the indices of one sub-mesh and leaves the sub-mesh count alone, unlike
// Mesh_set_triangles. The closing false marks the indices as a triangle list: six of them make two
// triangles.
void Mesh_SetTriangles(MonoObject* self, MonoArray* triangles, std::int32_t submesh)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetTriangles(IndexData(triangles), ScriptArrayCount(triangles), submesh, false);
}

std::int32_t Mesh_get_vertexCount(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Mesh>(self).GetVertexCount();
}

std::int32_t Mesh_get_subMeshCount(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<Mesh>(self).GetSubMeshCount();
}

void Mesh_set_subMeshCount(MonoObject* self, std::int32_t value)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetSubMeshCount(value);
}

// Same path as Mesh_SetTriangles, but the closing true marks the indices as a strip, where each
// index after the second adds a triangle: six of them make four triangles.
void Mesh_SetTriangleStrip(MonoObject* self, MonoArray* triangles, std::int32_t submesh)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetTriangles(IndexData(triangles), ScriptArrayCount(triangles), submesh, true);
}

MonoArray* Mesh_GetTriangleStrip(MonoObject* self, std::int32_t submesh)
{
    std::vector<std::uint32_t> strip;
    ScriptWrapperToNativeOrRaise<Mesh>(self).GetTriangleStrip(strip, submesh);
    return IndexArray(strip);
}

void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, ScriptBool mergeSubMeshes, ScriptBool useMatrices)
{
    // `self` is resolved before the list exists: a raise leaves the binding without running
    // destructors.
    const std::uint32_t count = ScriptArrayLength(combine);
    // The elements are read through the mirror struct in MeshScriptTypes.h, whose field offsets
    // must match the managed struct.
    const ScriptCombineInstance* elements = count != 0 ? ScriptArrayElements<ScriptCombineInstance>(combine) : nullptr;
    Mesh& output = ScriptWrapperToNativeOrRaise<Mesh>(self);
    std::vector<CombineInstance> instances(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // A null mesh entry becomes a null pointer and does not raise. Raising here would also
        // leave the vector's memory behind.
        instances[i].mesh = ScriptWrapperToNativeOrNull<Mesh>(elements[i].mesh);
        instances[i].subMeshIndex = elements[i].subMeshIndex;
        instances[i].transform = elements[i].transform;
    }
    // By now the list is native throughout, so combining does not read the script array. Non-zero
    // flags count as true.
    CombineMeshes(instances, output, mergeSubMeshes != 0, useMatrices != 0);
}

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_Skin, &ManagedClassCache::boneWeight);
}

void Mesh_set_boneWeights(MonoObject* self, MonoArray* value)
{
    // The script's elements are read directly as BoneInfluence, so that struct and the managed
    // bone weight must keep the same layout; the getter relies on it in the other direction.
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetBoneWeights(ArrayData<BoneInfluence>(value), ScriptArrayCount(value));
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    return ChannelArray(ScriptWrapperToNativeOrRaise<Mesh>(self).m_BindPose, &ManagedClassCache::matrix4x4);
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* value)
{
    ScriptWrapperToNativeOrRaise<Mesh>(self).SetBindPoses(ArrayData<Matrix4x4f>(value), ScriptArrayCount(value));
}
} // namespace script_bindings
