/*
 * Resolves property ids to values through a chain of sheets and chooses which subshader of a
 * shader is drawn. The member getters and the free current-shader functions share the same lookup
 * helpers and differ in where the active sheet comes from. After a parse, ResolveFallback settles
 * the list of subshaders; UpdateActiveSubShader then picks one and derives the queue and flags
 * from it, so it must run again after the list or the LOD limit changes. The current shader, the
 * global LOD limit and the shader finder are process-wide.
 */
#include "External/vexil/Library/intshader.h"

#include "External/vexil/Library/pass.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

IntShader* gCurrentShader = nullptr;

namespace
{
int gGlobalMaximumLOD = INT_MAX;
ParsedShaderFinder gParsedShaderFinder = nullptr;

// The sheets a lookup reads after the shader's active sheet: the light's, then the engine's.
template <class Find>
auto FindInGlobalSheets(Find find) -> decltype(find(std::declval<const PropertySheet&>()))
{
    if (const PropertySheet* light = gGlobalPropertySheets[1])
    {
        if (auto found = find(*light))
            return found;
    }
    if (const PropertySheet* engine = gGlobalPropertySheets[0])
        return find(*engine);
    return nullptr;
}

// The callback returns a pointer, null for a miss, and the first non-null result ends the search.
// Presence decides, not the value: a float stored as 0 in the active sheet still hides a 1 in a
// global sheet.
template <class Find>
auto FindProperty(const PropertySheet* active, Find find) -> decltype(find(std::declval<const PropertySheet&>()))
{
    if (active != nullptr)
    {
        if (auto found = find(*active))
            return found;
    }
    return FindInGlobalSheets(find);
}

const float* FindFloat(const PropertySheet& sheet, int id)
{
    return sheet.GetFloats().Find(id);
}

const Vector4f* FindVector(const PropertySheet& sheet, int id)
{
    return sheet.GetVectors().Find(id);
}

const Matrix4x4f* FindMatrix(const PropertySheet& sheet, int id)
{
    return sheet.GetMatrices().Find(id);
}

// The environment of the lookup order's last step; lives for the whole run.
TexEnv& SharedDefaultTexEnv()
{
    // Created on first use and shared by every lookup that misses, so a change made through the
    // returned reference shows up in all of them.
    static TexEnv* environment = new TexEnv();
    return *environment;
}

// Tries four sources in turn: the active sheet's environment if it has a texture, global sheet 0
// under that environment's default texture name, the global sheets under the id itself, and the
// shared default. An active environment without a texture is therefore never returned from the
// first step, and callers get a usable reference in every case.
TexEnv& LookupTexEnv(const PropertySheet* active, int id)
{
    if (active != nullptr)
    {
        if (TexEnv* own = active->FindTexEnv(id))
        {
            if (own->GetTexture() != 0)
                return *own;
            // No texture assigned: the global texture of the default name stands in.
            const PropertySheet* globals = GetGlobalPropertySheet(0);
            if (TexEnv* global = globals != nullptr ? globals->FindTexEnv(own->GetDefaultTextureName()) : nullptr)
                return *global;
        }
    }
    TexEnv* found = FindInGlobalSheets([id](const PropertySheet& sheet) { return sheet.FindTexEnv(id); });
    return found != nullptr ? *found : SharedDefaultTexEnv();
}

Matrix4x4f LookupMatrix(const PropertySheet* active, int id)
{
    if (const Matrix4x4f* found = FindProperty(active, [id](const PropertySheet& s) { return FindMatrix(s, id); }))
        return *found;
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// Takes the first environment found even when it has no texture, unlike LookupTexEnv, so the two
// can settle on different environments for the same id.
std::pair<int, int> LookupTextureBinding(const PropertySheet* active, int id)
{
    const TexEnv* found = FindProperty(active, [id](const PropertySheet& sheet) { return sheet.FindTexEnv(id); });
    if (found == nullptr)
        return {-1, -1};
    return {found->GetTextureDimension(), found->GetTexGen()};
}
} // namespace

IntShader::IntShader()
    : m_DefaultSheet(std::make_unique<PropertySheet>()), m_StaticSheet(std::make_unique<PropertySheet>()),
      m_ActiveSheet(m_DefaultSheet.get())
{
}

IntShader::~IntShader()
{
    // Passes and environments go before the current shader is forgotten.
    m_SubShaders.clear();
    // Another shader may have become current in the meantime and must stay so.
    if (gCurrentShader == this)
        gCurrentShader = nullptr;
}

std::unique_ptr<PropertySheet> IntShader::CreatePropertySheet() const
{
    // The copy is a separate sheet object, so a later RebuildSheets does not replace sheets handed
    // out earlier.
    return std::make_unique<PropertySheet>(*m_DefaultSheet);
}

void IntShader::SetProperties(const PropertyDeclarations& ordinary, const PropertyDeclarations& statics)
{
    MergePropertyDeclarations(m_Declarations, ordinary);
    MergePropertyDeclarations(m_StaticDeclarations, statics);
    RebuildSheets();
}

// Both sheets become new objects, so pointers to the old ones, or to values inside them, end here.
// Resetting m_ActiveSheet keeps it from pointing at the destroyed default sheet; a material sheet
// that was active has to be set again.
void IntShader::RebuildSheets()
{
    m_DefaultSheet = CreateSheetFromDeclarations(m_Declarations);
    m_StaticSheet = CreateSheetFromDeclarations(m_StaticDeclarations);
    m_ActiveSheet = m_DefaultSheet.get();
}

float IntShader::GetFloat(int id) const
{
    const float* found = FindProperty(m_ActiveSheet, [id](const PropertySheet& sheet) { return FindFloat(sheet, id); });
    return found != nullptr ? *found : 0.0f;
}

Vector4f IntShader::GetVector(int id) const
{
    const Vector4f* found =
        FindProperty(m_ActiveSheet, [id](const PropertySheet& sheet) { return FindVector(sheet, id); });
    return found != nullptr ? *found : Vector4f();
}

Matrix4x4f IntShader::GetMatrix(int id) const
{
    return LookupMatrix(m_ActiveSheet, id);
}

TexEnv& IntShader::GetTexEnv(int id) const
{
    return LookupTexEnv(m_ActiveSheet, id);
}

std::pair<int, int> IntShader::FindTextureBinding(int id) const
{
    return LookupTextureBinding(m_ActiveSheet, id);
}

float GetCurrentShaderGlobalFloat(int id)
{
    if (gCurrentShader == nullptr)
        return 0.0f;
    const float* found = FindInGlobalSheets([id](const PropertySheet& sheet) { return FindFloat(sheet, id); });
    return found != nullptr ? *found : 0.0f;
}

Vector4f GetCurrentShaderVector(int id)
{
    return gCurrentShader != nullptr ? gCurrentShader->GetVector(id) : Vector4f();
}

// The result points into a sheet, so use it before that sheet is changed or rebuilt.
const Vector4f* FindCurrentShaderVector(int id)
{
    if (gCurrentShader == nullptr)
        return nullptr;
    return FindProperty(gCurrentShader->GetActiveSheet(),
                        [id](const PropertySheet& sheet) { return FindVector(sheet, id); });
}

const float* FindGlobalFloat(int id)
{
    return FindInGlobalSheets([id](const PropertySheet& sheet) { return FindFloat(sheet, id); });
}

const Vector4f* FindGlobalVector(int id)
{
    return FindInGlobalSheets([id](const PropertySheet& sheet) { return FindVector(sheet, id); });
}

Matrix4x4f GetCurrentShaderMatrix(int id)
{
    return LookupMatrix(gCurrentShader != nullptr ? gCurrentShader->GetActiveSheet() : nullptr, id);
}

TexEnv& GetCurrentShaderTexEnv(int id)
{
    return LookupTexEnv(gCurrentShader != nullptr ? gCurrentShader->GetActiveSheet() : nullptr, id);
}

std::pair<int, int> FindCurrentShaderTextureBinding(int id)
{
    return LookupTextureBinding(gCurrentShader != nullptr ? gCurrentShader->GetActiveSheet() : nullptr, id);
}

// Order matters: UpdateActiveSubShader takes the first entry that fits. Adding one does not by
// itself choose again.
void IntShader::AddSubShader(std::unique_ptr<SubShader> subShader)
{
    m_SubShaders.push_back(std::move(subShader));
}

void IntShader::SetMaximumLOD(int lod)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    UpdateActiveSubShader();
}

// With no subshaders it returns early and leaves the earlier queue and flags as they were;
// GetActiveSubShader must not be called in that state.
void IntShader::UpdateActiveSubShader()
{
    if (m_SubShaders.empty())
        return;
    const int limit = m_MaximumLOD == -1 ? gGlobalMaximumLOD : m_MaximumLOD;
    // Starts from the last entry as the answer when nothing fits. With LODs 600, 300 and 150, a
    // limit of 400 picks index 1, and a limit of 100 keeps index 2.
    m_ActiveSubShader = static_cast<int>(m_SubShaders.size()) - 1;
    for (std::size_t i = 0; i < m_SubShaders.size(); ++i)
    {
        if (m_SubShaders[i]->lod <= limit)
        {
            m_ActiveSubShader = static_cast<int>(i);
            break;
        }
    }
    SubShader& active = GetActiveSubShader();
    const ShaderTagMap& tags = active.GetTags();

    m_RenderQueue = 2000;
    auto queue = tags.find("QUEUE");
    if (queue != tags.end() && !ParseRenderQueueName(queue->second, m_RenderQueue))
    {
        ErrorString("Undefined Queue: '" + queue->second + "'");
        m_RenderQueue = 2000;
    }
    auto projector = tags.find("IGNOREPROJECTOR");
    m_IgnoreProjector = projector != tags.end() && CompareStringIgnoreCase(projector->second.c_str(), "true") == 0 &&
                        projector->second.size() == 4;

    // The flags below are accumulated with OR over the passes, so they must start cleared or they
    // would keep bits from the previously active subshader.
    m_HasScriptPass = false;
    m_PixelLit = false;
    m_ProgramFlags = 0;
    for (Pass* pass : active.GetPasses())
    {
        // Must come before GetLightMode, which depends on the tags having been read.
        pass->ParseTags();
        m_HasScriptPass = m_HasScriptPass || pass->IsScriptPass();
        const int lightMode = pass->GetLightMode();
        m_PixelLit = m_PixelLit || lightMode == kLightModePixelOnly || lightMode == kLightModePixel;
        m_ProgramFlags |= pass->GetProgramFlags();
    }
}

// The steps depend on each other: borrowed subshaders come in first so that their use-passes are
// expanded too, and the channel assignments come last because they read the rebuilt sheets through
// the current shader. The active index is not chosen here, so UpdateActiveSubShader has to follow.
bool IntShader::ResolveFallback(const std::string& shaderName)
{
    if (!m_FallbackName.empty())
    {
        int instanceID = 0;
        IntShader* fallback = FindParsedShader(m_FallbackName, instanceID);
        // A shader that names itself counts as not found; copying would otherwise append to the
        // very list being walked.
        if (fallback == this)
            fallback = nullptr;
        if (fallback != nullptr)
        {
            for (const auto& subShader : fallback->m_SubShaders)
                m_SubShaders.push_back(std::make_unique<SubShader>(*subShader));
        }
        else
            PrintConsole("Shader '%s': fallback shader '%s' not found\n", shaderName.c_str(), m_FallbackName.c_str());
        // Recorded whenever the lookup gave an ID, even if no subshaders were copied.
        if (instanceID != 0)
            m_Dependencies.push_back(instanceID);
    }
    for (const auto& subShader : m_SubShaders)
        subShader->ResolveUsePasses(m_Dependencies);

    // Finding other shaders may have parsed them and changed the current one. The channel defaults
    // look up texture generation through the current shader, so it has to be this one from here
    // on.
    gCurrentShader = this;
    RebuildSheets();

    // Walks backwards so that erasing an entry does not shift those still to be tested. The list
    // can end up empty.
    for (std::size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (!m_SubShaders[i]->IsSupported())
            m_SubShaders.erase(m_SubShaders.begin() + static_cast<std::ptrdiff_t>(i));
    }

    m_GrabsScreen = false;
    // Collects the merged channels of all subshaders and is then dropped; what counts is the
    // assignment each subshader and pass stores in itself.
    ChannelAssigns scratch;
    for (const auto& subShader : m_SubShaders)
        subShader->UpdateChannelAssigns(scratch, m_GrabsScreen);
    return true;
}

// Matches a queue name as a prefix and reads the rest as a decimal offset: "Geometry+10" gives
// 2010 and "transparent-5" gives 2995. On false, queue is left unchanged.
bool ParseRenderQueueName(const std::string& text, int& queue)
{
    struct QueueName
    {
        const char* name;
        int value;
    };
    static const QueueName kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"TRANSPARENT", 3000},
                                        {"OVERLAY", 4000}};
    const std::string upper = ToUpper(text);
    for (const QueueName& candidate : kQueues)
    {
        const std::size_t length = std::char_traits<char>::length(candidate.name);
        if (upper.size() < length || upper.compare(0, length, candidate.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = candidate.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        const long offset = std::strtol(rest, &end, 10);
        // Text after the name that does not start with a number, as in "GeometryFoo", is no match.
        if (end == rest)
            continue;
        // An offset beyond the int range saturates instead of wrapping.
        const long long sum = static_cast<long long>(candidate.value) + offset;
        queue = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
        return true;
    }
    return false;
}

int GetGlobalMaximumLOD()
{
    return gGlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int lod)
{
    // Shaders are not updated here; one whose own limit is -1 sees the new value at its next
    // UpdateActiveSubShader.
    gGlobalMaximumLOD = lod;
}

void SetParsedShaderFinder(ParsedShaderFinder finder)
{
    gParsedShaderFinder = finder;
}

IntShader* FindParsedShader(const std::string& name, int& instanceID)
{
    // Cleared first, so the caller reads 0 even when no finder is registered.
    instanceID = 0;
    return gParsedShaderFinder != nullptr ? gParsedShaderFinder(name, instanceID) : nullptr;
}
