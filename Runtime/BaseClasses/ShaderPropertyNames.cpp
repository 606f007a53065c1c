#include "Runtime/BaseClasses/ShaderPropertyNames.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
// clang-format off
constexpr const char* kStaticShaderPropertyDeclarations[] = {
    // Cameras.
    "_WorldToCamera", "_CameraToWorld", "_Reflection",
    // Flares.
    "_FlareTexture",
    // Image filters.
    "_MainTex",
    // Lights and shadows.
    "_SpotlightProjectionMatrix0", "_SpotlightProjectionMatrixB0", "_ObjectSpaceLightPos0", "_Object2Light0",
    "_LightTexture0", "_LightTextureB0", "_Light2World0", "_World2Light0", "_ShadowMapTexture", "_LightShadowData",
    "_LightSplitsNear", "_LightSplitsFar", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
    "_ShadowOffsets3", "_LightColor0", "_ModelLightColor0", "_SpecularLightColor0", "_LightHackedDiffuse0",
    "_ObjectCenterModelLightColor0", "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3",
    // Render settings.
    "_HaloFalloff",
    // Projectors.
    "_Projector", "_ProjectorDistance", "_ProjectorCull", "_ProjectorClip",
    // The render loop and render settings.
    "_Color", "_FirstPass", "_Color", "_SpecColor",
    // Shadow rendering.
    "_LightPositionRange", "_LightDirectionBias", "_ShadowProjectionParams",
    // GUI textures.
    "_MainTex",
    // Built-in state of GPU programs: the matrix array, then the light array.
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "glstate_matrix_projection",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3",
    "glstate_matrix_texture4", "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7",
    "glstate_light0_diffuse", "glstate_light1_diffuse", "glstate_light2_diffuse", "glstate_light3_diffuse",
    "glstate_light0_position", "glstate_light1_position", "glstate_light2_position", "glstate_light3_position",
    "glstate_light0_attenuation", "glstate_light1_attenuation", "glstate_light2_attenuation",
    "glstate_light3_attenuation", "glstate_lightmodel_ambient",
    // Built-in textures.
    "_CubeNormalize", "_SpecFalloff", "_2DFalloff",
    // GUI clipping.
    "_GUIClipTextureMatrix",
    // Grab passes.
    "_GrabTexture",
    // Script passes.
    "_OffScreenTexture", "_BorderSize",
    // Detail rendering of terrains.
    "_MainTex",
    // The shader language's built-in bindings, then the built-in vector slots of
    // property sheets.
    "_Object2World", "_World2Object", "_Object2Light0", "_SpotlightProjectionMatrix0",
    "_SpotlightProjectionMatrixB0",
    "_ObjectSpaceCameraPos", "_LightColor0", "_LightHackedDiffuse0", "_ModelLightColor0", "_SpecularLightColor0",
    "_ObjectSpaceLightPos0", "_ObjectCenterModelLightColor0", "_PPLAmbient", "_SceneAmbient", "_MultiModelAmbient",
    "_MultiAmbient", "_ModelAmbient", "_AddFog", "_MultiplyFog",
};
// clang-format on

// Hashes a name held as a string or viewed, so that looking a name up makes no string.
struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

struct PropertyNameTable
{
    // Names are looked up every time a script sets a value by name: a hit is one hash and
    // one comparison, with no allocation.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
    std::vector<const std::string*> names;

    int Lookup(const char* name)
    {
        const std::string_view view(name);
        auto found = ids.find(view);
        if (found != ids.end())
            return found->second;
        auto entry = ids.emplace(std::string(view), static_cast<int>(names.size())).first;
        names.push_back(&entry->first);
        return entry->second;
    }
};

// Materials read on the loading thread register their names there while the main thread
// registers its own, so the table is locked.
std::mutex gPropertyNameMutex;
PropertyNameTable* gPropertyNameTable = nullptr;

// Built on first use, from any static initialiser, and kept for the process; the
// engine's declarations come first so that their identifiers never depend on the order in
// which files initialise. The caller holds the lock.
PropertyNameTable& GetPropertyNameTable()
{
    if (gPropertyNameTable == nullptr)
    {
        gPropertyNameTable = new PropertyNameTable();
        for (const char* name : kStaticShaderPropertyDeclarations)
            gPropertyNameTable->Lookup(name);
    }
    return *gPropertyNameTable;
}
} // namespace

FastPropertyName::FastPropertyName(const char* name)
{
    Init(name);
}

void FastPropertyName::Init(const char* name)
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    index = GetPropertyNameTable().Lookup(name);
}

const char* FastPropertyName::GetName() const
{
    return GetName(index);
}

const char* FastPropertyName::GetName(int id)
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    const PropertyNameTable& table = GetPropertyNameTable();
    if (id < 0 || static_cast<std::size_t>(id) >= table.names.size())
        return "<noninit>";
    return table.names[static_cast<std::size_t>(id)]->c_str();
}

std::span<const char* const> GetStaticShaderPropertyDeclarations()
{
    return kStaticShaderPropertyDeclarations;
}

int GetShaderPropertyNameCount()
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return static_cast<int>(GetPropertyNameTable().names.size());
}
