/*
 * Turns the JSON under an object's "mesh" key into a type tree and the matching native bytes. The
 * description is first read into plain arrays, either from a primitive shape or from explicit
 * lists, and these go through the mesh's own setters, which can refuse them. The finished mesh is
 * then written by its own transfer for the current stored version, or copied into a
 * LegacyMeshLayout for an older one. Each step reports failure by returning false with an error
 * text, and the steps after it are skipped.
 */
#include "Tools/DataWriter/Mesh/MeshDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Mesh/LegacyMeshLayout.h"
#include "Tools/DataWriter/Mesh/PrimitiveShapes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace
{
typedef nlohmann::ordered_json Json;
using Kind = DescriptionValueKind;

// The shape that a description is checked against before WriteDescribedMesh sees it, so a newly
// read key has to be listed here as well. The defaults in brackets are only text; the values that
// apply are set where the keys are read, such as 16 for "indexFormat" in BuildMeshFromDescription.
constexpr DescriptionKey kMeshKeys[] = {
    {"primitive", Kind::kString,
     "a primitive shape: \"cube\", \"quad\", \"sphere\", \"capsule\", \"cylinder\", \"plane\" or "
     "\"skinnedTube\", with normals and UVs"},
    {"size", Kind::kNumber, "the edge of a primitive cube or quad (1)"},
    {"cells", Kind::kInteger, "a primitive cube's quads along each edge of a face, 1 to 64 (1)"},
    {"segments", Kind::kInteger, "a skinned tube's segments, one bone each, 1 to 256 (4)"},
    {"segmentLength", Kind::kNumber, "a skinned tube's segment length (1)"},
    {"radius", Kind::kNumber, "a skinned tube's radius (0.25)"},
    {"vertices", Kind::kNumberLists, "the positions [x, y, z]"},
    {"normals", Kind::kNumberLists, "the normals [x, y, z], one a vertex"},
    {"tangents", Kind::kNumberLists, "the tangents [x, y, z, w], one a vertex"},
    {"uv", Kind::kNumberLists, "the first texture coordinates [u, v]"},
    {"uv1", Kind::kNumberLists, "the second texture coordinates [u, v]"},
    {"colors", Kind::kNumberLists, "the vertex colours [r, g, b, a], bytes 0 to 255"},
    {"boneWeights", Kind::kNumberLists, "four weights and four bone indices a vertex [w0, w1, w2, w3, i0, i1, i2, i3]"},
    {"bindPoses", Kind::kNumberLists, "each bone's bind pose, 16 numbers, column-major"},
    {"triangles", Kind::kIntegers, "the indices of one sub-mesh, three a triangle, clockwise seen from the front"},
    {"subMeshes", Kind::kAny, "the sub-meshes: each a list of triangle indices, or { \"strip\": [i, ...] } for a strip"},
    {"name", Kind::kString, "the mesh's name"},
    {"indexFormat", Kind::kInteger, "16 or 32-bit indices (16)"},
    {"compression", Kind::kInteger, "the mesh's compression, 0 to 3 (0)"},
    {"storedVersion", Kind::kInteger, "the stored layout's version, 1 to 4 (4, the current one)"},
};

// A sub-mesh is a list of indices, or { "strip": [...] }; anything else is named.
bool ReadSubMesh(const Json& subMesh, const std::string& name, std::vector<std::uint32_t>& indices, bool& strip,
                 std::string& error)
{
    // The JSON type alone decides the topology: [0, 1, 2] is a triangle list, { "strip": [0, 1, 2,
    // 3] } a strip.
    strip = subMesh.is_object();
    const Json* list = &subMesh;
    if (strip)
    {
        // This check has to come before the lookup below, because operator[] on a const JSON
        // object requires the key to exist.
        if (subMesh.size() != 1 || !subMesh.contains("strip"))
        {
            error = "\"" + name + "\" is a list of indices or { \"strip\": [...] }";
            return false;
        }
        list = &subMesh["strip"];
    }
    // JSON integers may be held as unsigned or signed, so both forms are tested against the 32-bit
    // range before the conversion, which would otherwise wrap silently. 4294967295 passes; -1,
    // 4294967296 and 1.0 do not.
    const auto isIndex = [](const Json& i) {
        return i.is_number_unsigned()
                   ? i.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                   : i.is_number_integer() && i.get<std::int64_t>() >= 0 &&
                         i.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    };
    if (!list->is_array() || !std::all_of(list->begin(), list->end(), isIndex))
    {
        error = "\"" + name + "\" holds indices, whole numbers from 0";
        return false;
    }
    indices = list->get<std::vector<std::uint32_t>>();
    return true;
}

// Reads a list of N-number arrays. A missing key is no error and gives an empty list, and clearing
// first lets the caller reuse one buffer for several keys. An element of the wrong length is
// reported here, while one that cannot convert to a number, a string say, throws a JSON exception
// that BuildMeshFromDescription catches.
template <int N>
bool ReadTuples(const Json& description, const char* key, std::vector<std::array<float, N>>& out, std::string& error)
{
    out.clear();
    if (!description.contains(key))
        return true;
    for (const Json& element : description[key])
    {
        if (!element.is_array() || element.size() != N)
        {
            error = std::string("\"") + key + "\" holds arrays of " + std::to_string(N) + " numbers";
            return false;
        }
        std::array<float, N> tuple;
        for (int i = 0; i < N; ++i)
            tuple[static_cast<std::size_t>(i)] = element[static_cast<std::size_t>(i)].get<float>();
        out.push_back(tuple);
    }
    return true;
}

// Appends to the arrays, so they must come in empty. Whether the lengths match the vertex count is
// not compared here; the mesh's setters take the arrays in FillMesh.
bool ExplicitArrays(const Json& description, MeshArrays& arrays, std::string& error)
{
    std::vector<std::array<float, 3>> threes;
    std::vector<std::array<float, 2>> twos;
    std::vector<std::array<float, 4>> fours;
    if (!ReadTuples<3>(description, "vertices", threes, error))
        return false;
    for (const auto& t : threes)
        arrays.vertices.push_back({t[0], t[1], t[2]});
    if (!ReadTuples<3>(description, "normals", threes, error))
        return false;
    for (const auto& t : threes)
        arrays.normals.push_back({t[0], t[1], t[2]});
    if (!ReadTuples<4>(description, "tangents", fours, error))
        return false;
    for (const auto& t : fours)
        arrays.tangents.push_back({t[0], t[1], t[2], t[3]});
    if (!ReadTuples<2>(description, "uv", twos, error))
        return false;
    for (const auto& t : twos)
        arrays.uv.push_back({t[0], t[1]});
    if (!ReadTuples<2>(description, "uv1", twos, error))
        return false;
    for (const auto& t : twos)
        arrays.uv1.push_back({t[0], t[1]});
    std::vector<std::array<float, 8>> influences;
    if (!ReadTuples<8>(description, "boneWeights", influences, error))
        return false;
    // The first four numbers are weights and the last four the bones they belong to: [0.75, 0.25,
    // 0, 0, 2, 5, 0, 0] gives bone 2 a weight of 0.75 and bone 5 a weight of 0.25.
    for (const auto& t : influences)
    {
        BoneInfluence influence;
        for (int k = 0; k < 4; ++k)
        {
            influence.weight[k] = t[static_cast<std::size_t>(k)];
            influence.boneIndex[k] = static_cast<std::int32_t>(t[static_cast<std::size_t>(k + 4)]);
        }
        arrays.skin.push_back(influence);
    }
    std::vector<std::array<float, 16>> poses;
    if (!ReadTuples<16>(description, "bindPoses", poses, error))
        return false;
    for (const auto& t : poses)
    {
        // The 16 numbers are copied in the order given, without transposing, so the description
        // must follow the matrix's storage order.
        Matrix4x4f pose;
        std::copy(t.begin(), t.end(), pose.m_Data);
        arrays.bindPoses.push_back(pose);
    }
    if (!ReadTuples<4>(description, "colors", fours, error))
        return false;
    for (const auto& t : fours)
        arrays.colors.push_back({static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[1]),
                                 static_cast<std::uint8_t>(t[2]), static_cast<std::uint8_t>(t[3])});

    Json subMeshes = description.value("subMeshes", Json::array());
    if (!subMeshes.is_array())
    {
        error = "\"subMeshes\" is a list of sub-meshes";
        return false;
    }
    // "triangles" is shorthand for a single sub-mesh and replaces "subMeshes" when both are given:
    // [0, 1, 2] becomes [[0, 1, 2]], so the loop below handles both forms alike.
    if (description.contains("triangles"))
        subMeshes = Json::array({description["triangles"]});
    for (std::size_t i = 0; i < subMeshes.size(); ++i)
    {
        std::vector<std::uint32_t> indices;
        bool strip = false;
        const std::string name =
            description.contains("triangles") ? std::string("triangles") : "subMeshes[" + std::to_string(i) + "]";
        if (!ReadSubMesh(subMeshes[i], name, indices, strip, error))
            return false;
        // Both vectors grow together, since FillMesh looks up the strip flag by the sub-mesh's
        // index.
        arrays.subMeshes.push_back(std::move(indices));
        arrays.strips.push_back(strip);
    }
    return true;
}

// The mesh's own check refused the array; its logged error says why.
bool Refused(const char* what, std::string& error)
{
    error = std::string("the mesh refused its ") + what + " (see the logged error)";
    return false;
}

// Hands the arrays to the mesh, stopping at the first refusal, which leaves the mesh partly
// filled. The index width and vertices are set before the data that relies on them. Empty optional
// arrays are skipped, so their setters are not called, whereas the vertices are set even when
// there are none.
bool FillMesh(const MeshArrays& arrays, bool indices16, Mesh& mesh, std::string& error)
{
    const int count = static_cast<int>(arrays.vertices.size());
    mesh.m_Use16BitIndices = indices16 ? 1 : 0;
    if (!mesh.SetVertices(arrays.vertices.data(), count))
        return Refused("vertices", error);
    if (!arrays.normals.empty() && !mesh.SetNormals(arrays.normals.data(), static_cast<int>(arrays.normals.size())))
        return Refused("normals", error);
    if (!arrays.tangents.empty() &&
        !mesh.SetTangents(arrays.tangents.data(), static_cast<int>(arrays.tangents.size())))
        return Refused("tangents", error);
    if (!arrays.uv.empty() && !mesh.SetUV(arrays.uv.data(), static_cast<int>(arrays.uv.size())))
        return Refused("uv", error);
    if (!arrays.uv1.empty() && !mesh.SetUV1(arrays.uv1.data(), static_cast<int>(arrays.uv1.size())))
        return Refused("uv1", error);
    if (!arrays.colors.empty() && !mesh.SetColors32(arrays.colors.data(), static_cast<int>(arrays.colors.size())))
        return Refused("colors", error);
    if (!arrays.skin.empty() && !mesh.SetBoneWeights(arrays.skin.data(), static_cast<int>(arrays.skin.size())))
        return Refused("bone weights", error);
    if (!arrays.bindPoses.empty())
        mesh.SetBindPoses(arrays.bindPoses.data(), static_cast<int>(arrays.bindPoses.size()));
    // The sub-meshes must exist before SetTriangles fills them by index.
    if (!mesh.SetSubMeshCount(static_cast<int>(arrays.subMeshes.size())))
        return Refused("sub-mesh count", error);
    for (std::size_t i = 0; i < arrays.subMeshes.size(); ++i)
    {
        const std::vector<std::uint32_t>& indices = arrays.subMeshes[i];
        if (!mesh.SetTriangles(indices.data(), static_cast<int>(indices.size()), static_cast<int>(i), arrays.strips[i]))
            return Refused("triangles", error);
    }
    mesh.RecalculateBounds();
    return true;
}

// Builds the tree and the bytes from the same value with the same flags, so that they describe the
// same fields. The filled value matters for the tree too: LegacyMeshLayout chooses its fields by
// its version at run time, and a default one would describe version 3.
template <class T>
void WriteValue(T& value, TypeTree& tree, Bytes& native)
{
    BuildTypeTreeOfValue(value, tree, kSerializeGameRelease);
    VectorCache cache(native);
    BinaryWrite writer(kSerializeGameRelease);
    writer.GetCachedWriter().Init(cache, 0);
    writer.Transfer(value, "Base");
    writer.GetCachedWriter().End();
}

bool WriteDescribedMesh(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    const int version = description.value("storedVersion", Mesh::kStoredVersion);
    if (version < 1 || version > Mesh::kStoredVersion)
    {
        error = "\"storedVersion\" is 1 to " + std::to_string(Mesh::kStoredVersion);
        return false;
    }
    Object* object = CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "the Mesh class is not registered";
        return false;
    }
    // The mesh is temporary and is released on every return below, through the engine's own delete
    // function because it came from CreateObjectOfClass.
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    Mesh& mesh = static_cast<Mesh&>(*object);
    if (!BuildMeshFromDescription(description, mesh, error))
        return false;
    // Versions below the current one go through LegacyMeshLayoutOf, which accepts 1 to 3. Raising
    // Mesh::kStoredVersion therefore means extending that layout too. The older layouts have no
    // compression field, so "compression" does not reach their bytes.
    if (version == Mesh::kStoredVersion)
    {
        BuildTypeTree(mesh, tree, kSerializeGameRelease);
        WriteObjectToBuffer(mesh, native, kSerializeGameRelease);
        return true;
    }
    LegacyMeshLayout layout;
    if (!LegacyMeshLayoutOf(mesh, version, layout, error))
        return false;
    WriteValue(layout, tree, native);
    return true;
}
} // namespace

// Fills the given mesh from the description, turning JSON exceptions into an error text. The
// settings are checked before the mesh is touched, but a later failure can leave it partly filled,
// so the caller should discard it on false.
bool BuildMeshFromDescription(const Json& description, Mesh& mesh, std::string& error)
{
    try
    {
        if (!description.is_object())
        {
            error = "a mesh description is a JSON object";
            return false;
        }
        const int indexFormat = description.value("indexFormat", 16);
        const int compression = description.value("compression", 0);
        if (indexFormat != 16 && indexFormat != 32)
        {
            error = "\"indexFormat\" is 16 or 32";
            return false;
        }
        // Checked while still an int, since narrowing to a byte further down would turn 256 into
        // 0.
        if (compression < 0 || compression > 3)
        {
            error = "\"compression\" is 0 to 3";
            return false;
        }
        MeshArrays arrays;
        const bool built = description.contains("primitive") ? PrimitiveArrays(description, arrays, error)
                                                              : ExplicitArrays(description, arrays, error);
        if (!built || !FillMesh(arrays, indexFormat == 16, mesh, error))
            return false;
        if (description.contains("name"))
            mesh.SetName(description["name"].get<std::string>().c_str());
        mesh.m_MeshCompression = static_cast<std::uint8_t>(compression);
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

// Has to run before descriptions with a "mesh" key are written. No type key is passed, so these
// meshes share the default one unless an object names its own "typeKey", which matters when stored
// versions with different trees are mixed in one file.
void RegisterMeshDescription()
{
    RegisterCompactObjectWriter(Mesh::kClassID, "mesh", &WriteDescribedMesh,
                                {"mesh", Kind::kObject, "a mesh: a primitive shape or explicit arrays", kMeshKeys});
}
