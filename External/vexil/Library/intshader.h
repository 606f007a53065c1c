#pragma once
// A parsed shader: its property declarations and the sheets built from them, its
// subshaders (alternative ways to draw the same thing: the first the hardware runs and
// that fits the level of detail is active), its fallback, the flags and tags the renderer
// reads, and the lookups of property values through it. While a shader's pass is applied or its text is
// parsed it is the current shader, and every property lookup of the runtime (texture
// environments, pass state values, the devices through the shader-state interface) goes
// through it: its active sheet first, then global sheet 1, then global sheet 0, then a
// built-in default.

#include "External/vexil/Library/properties.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ProgramSet;
class SubShader;

class IntShader
{
public:
    // Empty default and static sheets; the default sheet is active.
    IntShader();
    // Clears the current shader when it is this one.
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // A copy of the default sheet, for a material.
    std::unique_ptr<PropertySheet> CreatePropertySheet() const;
    // Merges the declarations into the shader's own lists and builds both sheets anew;
    // the default sheet becomes active.
    void SetProperties(const PropertyDeclarations& ordinary, const PropertyDeclarations& statics);
    // Builds both sheets from the shader's declaration lists; the default sheet becomes active.
    void RebuildSheets();

    PropertySheet& GetDefaultSheet() { return *m_DefaultSheet; }
    PropertySheet& GetStaticSheet() { return *m_StaticSheet; }
    PropertySheet* GetActiveSheet() const { return m_ActiveSheet; }
    // Materials point it at their own sheet before applying a pass; null reads no sheet of
    // the shader's own.
    void SetActiveSheet(PropertySheet* sheet) { m_ActiveSheet = sheet; }
    const PropertyDeclarations& GetDeclarations() const { return m_Declarations; }
    const PropertyDeclarations& GetStaticDeclarations() const { return m_StaticDeclarations; }

    // 0, (0, 0, 0, 0) and the identity when no sheet holds the property.
    float GetFloat(int id) const;
    Vector4f GetVector(int id) const;
    Matrix4x4f GetMatrix(int id) const;
    // An active-sheet environment without a texture yields the global sheet 0 environment
    // of its default texture name when there is one. The shared default environment when
    // no sheet holds the property.
    TexEnv& GetTexEnv(int id) const;
    // (texture dimension, texture generation) of the property's environment; (-1, -1).
    std::pair<int, int> FindTextureBinding(int id) const;

    void AddSubShader(std::unique_ptr<SubShader> subShader);
    // The program sets made while parsing the shader; the states that use them share them.
    void AddProgramSet(std::shared_ptr<ProgramSet> set) { m_ProgramSets.push_back(std::move(set)); }
    const std::vector<std::shared_ptr<ProgramSet>>& GetProgramSets() const { return m_ProgramSets; }
    const std::vector<std::unique_ptr<SubShader>>& GetSubShaders() const { return m_SubShaders; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[static_cast<std::size_t>(m_ActiveSubShader)]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }

    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetNoFallback() { m_NoFallback = true; }
    bool HasNoFallback() const { return m_NoFallback; }

    // -1 uses the global maximum LOD. A change chooses the active subshader again.
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const { return m_MaximumLOD; }
    // The first subshader whose LOD fits the limit (else the last), then the queue, the
    // projector flag, the pass tags and the flags read from that subshader's passes.
    void UpdateActiveSubShader();

    // After a parse: the fallback's subshaders copied after the shader's own, use-passes
    // expanded, the sheets rebuilt, unsupported subshaders removed and every pass's
    // channel assignments fixed. shaderName names the shader in the console line of a
    // missing fallback. True.
    bool ResolveFallback(const std::string& shaderName);

    int GetRenderQueue() const { return m_RenderQueue; }
    bool GrabsScreen() const { return m_GrabsScreen; }
    bool IgnoresProjector() const { return m_IgnoreProjector; }
    bool IsPixelLit() const { return m_PixelLit; }
    bool HasScriptPass() const { return m_HasScriptPass; }
    int GetProgramFlags() const { return m_ProgramFlags; }
    // Instance IDs of the shaders this one borrows from (fallback, use-passes).
    std::vector<int>& GetDependencies() { return m_Dependencies; }

private:
    std::unique_ptr<PropertySheet> m_DefaultSheet;
    std::unique_ptr<PropertySheet> m_StaticSheet;
    PropertySheet* m_ActiveSheet;
    PropertyDeclarations m_Declarations;
    PropertyDeclarations m_StaticDeclarations;
    std::vector<std::unique_ptr<SubShader>> m_SubShaders;
    std::vector<std::shared_ptr<ProgramSet>> m_ProgramSets;
    std::string m_FallbackName;
    int m_MaximumLOD = -1;
    int m_ActiveSubShader = 0;
    int m_ProgramFlags = 0;
    int m_RenderQueue = 2000;
    bool m_NoFallback = false;
    bool m_GrabsScreen = false;
    bool m_IgnoreProjector = false;
    bool m_PixelLit = false;
    bool m_HasScriptPass = false;
    std::vector<int> m_Dependencies;
};

// Queue names ignoring case (BACKGROUND 1000, GEOMETRY 2000, TRANSPARENT 3000, OVERLAY
// 4000), each optionally followed by a signed offset. False when the text names none.
bool ParseRenderQueueName(const std::string& text, int& queue);

// The limit for subshader choice of shaders without their own; the largest int after
// the shader system's start.
int GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int lod);

// How fallbacks and use-passes find other shaders by name, parsing them on demand: the
// parsed shader and its Shader object's instance ID (0 when it has none), or null. The
// shader objects register the finder; without one nothing is found.
typedef IntShader* (*ParsedShaderFinder)(const std::string& name, int& instanceID);
void SetParsedShaderFinder(ParsedShaderFinder finder);
IntShader* FindParsedShader(const std::string& name, int& instanceID);

// Inline, because every pass application and property lookup starts from it.
extern IntShader* gCurrentShader;
inline IntShader* GetCurrentShader()
{
    return gCurrentShader;
}
inline void SetCurrentShader(IntShader* shader)
{
    gCurrentShader = shader;
}

// Lookups through the current shader. Without one, floats read 0 and vectors (0, 0, 0, 0);
// matrices, environments and bindings are looked up in the global sheets alone.
// A float in the current shader's active sheet, the common case, is found inline; the
// global sheets are read out of line, by GetCurrentShaderGlobalFloat (0 without a current
// shader).
float GetCurrentShaderGlobalFloat(int id);
inline float GetCurrentShaderFloat(int id)
{
    if (const IntShader* shader = GetCurrentShader())
    {
        if (const PropertySheet* active = shader->GetActiveSheet())
        {
            if (const float* found = active->GetFloats().Find(id))
                return *found;
        }
    }
    return GetCurrentShaderGlobalFloat(id);
}
Vector4f GetCurrentShaderVector(int id);
// The stored vector GetCurrentShaderVector copies, or null where it gives (0, 0, 0, 0).
const Vector4f* FindCurrentShaderVector(int id);
Matrix4x4f GetCurrentShaderMatrix(int id);
TexEnv& GetCurrentShaderTexEnv(int id);

// The global sheets' values, looked up in the order of the lookups through a shader.
const float* FindGlobalFloat(int id);
const Vector4f* FindGlobalVector(int id);

// Lookups as GetCurrentShaderFloat and FindCurrentShaderVector make them, with the current
// shader taken once, for callers that look up many values together: the shader's active
// sheet inline, then the global sheets; nothing without a current shader.
class CurrentShaderSheets
{
public:
    CurrentShaderSheets() : CurrentShaderSheets(GetCurrentShader()) {}

    const float* FindFloat(int id) const
    {
        if (m_Active != nullptr)
        {
            if (const float* found = m_Active->GetFloats().Find(id))
                return found;
        }
        return m_HasShader ? FindGlobalFloat(id) : nullptr;
    }
    const Vector4f* FindVector(int id) const
    {
        if (m_Active != nullptr)
        {
            if (const Vector4f* found = m_Active->GetVectors().Find(id))
                return found;
        }
        return m_HasShader ? FindGlobalVector(id) : nullptr;
    }

private:
    explicit CurrentShaderSheets(const IntShader* shader)
        : m_HasShader(shader != nullptr), m_Active(shader != nullptr ? shader->GetActiveSheet() : nullptr)
    {
    }

    bool m_HasShader;
    const PropertySheet* m_Active;
};
std::pair<int, int> FindCurrentShaderTextureBinding(int id);
