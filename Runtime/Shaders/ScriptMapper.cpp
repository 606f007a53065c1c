/*
 * Looks shaders up by name in a registry and hands out their parsed form. FindParsedShader gets
 * the mapper from the manager context, has FindShader search current names and then a table of old
 * ones, and parses the shader first if that is still pending. Failure at a step of the lookup
 * comes back as null, so callers must be ready for it.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Shader.h"

#include <string_view>

IMPLEMENT_OBJECT_CLASS(ScriptMapper)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

namespace
{
// Names of the built-in shaders before they were renamed: old name, new name.
constexpr std::string_view kRenamedShaders[][2] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Diffuse Fast"},
    {" Decal", "Decal"},
};
} // namespace

ScriptMapper::ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
}

ScriptMapper::~ScriptMapper() = default;

Shader* ScriptMapper::FindShader(const std::string& name) const
{
    // The registry is asked first, so a shader registered under one of the old names wins over the
    // renaming.
    if (Shader* shader = m_Shaders.FindByName(name))
        return shader;
    // The match is exact, leading space included: " Glossy" finds "Specular", while "Glossy"
    // matches no row. The new name is looked up once and not translated again, and the result is
    // null when no shader is registered under it.
    for (const auto& [oldName, newName] : kRenamedShaders)
        if (name == oldName)
            return m_Shaders.FindByName(std::string(newName));
    return nullptr;
}

void ScriptMapper::RemoveShader(Shader* shader)
{
    // A null shader is passed on as ID 0, and the mapper is marked dirty in that case too.
    m_Shaders.Remove(shader != nullptr ? shader->GetInstanceID() : 0);
    SetDirty();
}

ScriptMapper* GetScriptMapper()
{
    Object* manager = GetManagerFromContext(ManagerContext::kScriptMapper);
    // The context hands back a plain Object, so its class is checked before the static cast, which
    // checks nothing itself.
    if (manager == nullptr || !manager->IsDerivedFrom(ScriptMapper::kClassID))
        return nullptr;
    return static_cast<ScriptMapper*>(manager);
}

IntShader* FindParsedShader(const std::string& name, std::int32_t* instanceID)
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
    {
        // The ID is written on failure as well, so a caller never reads a stale value from an
        // earlier lookup.
        if (instanceID != nullptr)
            *instanceID = 0;
        return nullptr;
    }
    // Parsing is put off until a shader is first asked for, so this call can be much slower than
    // later ones. Parse and PostParse must both run before the parsed shader is handed out below.
    if (shader->IsParsePending())
    {
        shader->Parse(shader->GetScriptText());
        shader->PostParse();
    }
    if (instanceID != nullptr)
        *instanceID = shader->GetInstanceID();
    return shader->GetParsedShader();
}
