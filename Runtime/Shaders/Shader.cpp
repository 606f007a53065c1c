/*
 * Turns shader text into a parsed shader and applies its passes. Loading, new text and a reload
 * share two steps: Parse stores its result or the error shader, then PostParse picks the active
 * subshader, completes the saved sheets and finds the shadow passes. SetPass and the shadow
 * functions make the shader current, run the pending callback and only then apply the pass. Every
 * change of the parsed shader goes through HoldParsedShader, because the cached pass list of
 * subshader 0 must change with it.
 */
#include "Runtime/Shaders/Shader.h"

#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuarnPropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <utility>

IMPLEMENT_OBJECT_CLASS(Shader)
IMPLEMENT_OBJECT_SERIALIZE(Shader)

namespace
{
// Hidden from scripts and never saved or unloaded with a scene.
constexpr int kDefaultShaderHideFlags = 13;

// Kept as an instance ID, not a pointer, so a default shader destroyed elsewhere is noticed by a
// failed lookup; 0 means none was made.
std::int32_t gDefaultShaderID = 0;
// Not owned. The destructor clears it when the shader it points to dies.
Shader* gCurrentShaderObject = nullptr;
int gCurrentSubShader = 0;

// Data made before shaders declared their own names shows the stored name.
bool DataUsesDeclaredShaderNames()
{
    static const std::uint32_t kFirstDeclaredNameVersion = VersionStringToNumber("2.1a1");
    const BuildSettings* settings = GetBuildSettings();
    // Without build settings the declared names are used, as for new data.
    return settings == nullptr || settings->GetVersionNumber() >= kFirstDeclaredNameVersion;
}

// Unlike SetPass, this always chooses the active sheet itself, and it records subshader 0 as the
// current one.
bool ApplyShadowPass(Shader& shader, Pass* pass, PropertySheet* sheet)
{
    IntShader* parsed = shader.GetParsedShader();
    if (pass == nullptr || parsed == nullptr)
        return false;
    gCurrentShaderObject = &shader;
    gCurrentSubShader = 0;
    parsed->SetActiveSheet(sheet != nullptr ? sheet : &parsed->GetDefaultSheet());
    SetCurrentShader(parsed);
    RunPendingPassCallback();
    return pass->ApplyPass();
}
} // namespace

Shader::Shader(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode)
{
    // The shader system is set up before the error shader is asked for, since that shader is what
    // a new object holds.
    EnsureShaderSystem();
    HoldParsedShader(GetErrorShader());
    if (mode != ObjectCreationMode::Unregistered)
        PostParse();
}

Shader::~Shader()
{
    ForgetLastSetPassShader(this);
    if (gCurrentShaderObject == this)
    {
        gCurrentShaderObject = nullptr;
        gCurrentSubShader = 0;
    }
    HoldParsedShader(nullptr);
    m_OwnedShader.reset();
    // Only shaders that are not persistent leave the name table; the entry of a persistent one
    // stays, so its name can still be found after it is unloaded.
    if (!IsPersistent())
        if (ScriptMapper* mapper = GetScriptMapper())
            mapper->RemoveShader(this);
    // The materials outlive this list, so their nodes are unlinked one by one. Each removal
    // shortens the list, which ends the loop.
    while (!m_MaterialUsers.empty())
        m_MaterialUsers.begin().GetNode()->RemoveFromList();
}

void Shader::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The order matters: the old parsed shader and its shadow passes go first, and PostParse can
    // only read the sheets and passes that Parse has stored.
    ReleaseParsedShader();
    Parse(m_Script);
    PostParse();
}

const char* Shader::GetName() const
{
    return DataUsesDeclaredShaderNames() ? m_DeclaredName.c_str() : Super::GetName();
}

bool Shader::SetScriptText(const std::string& text)
{
    // The text is kept even when it fails to parse, so a later reload tries the same text again.
    m_Script = text;
    ReleaseParsedShader();
    Parse(m_Script);
    PostParse();
    return IsSupported();
}

bool Shader::IsSupported() const
{
    // Ownership is the test: a failed parse leaves nothing owned, while the error shader is shared
    // and held only by plain pointer.
    return m_OwnedShader != nullptr;
}

std::string Shader::GetTag(const std::string& tag, bool currentSubShaderOnly, const std::string& defaultValue) const
{
    if (m_ParsedShader == nullptr)
        return defaultValue;
    const ShaderTagMap& active = m_ParsedShader->GetActiveSubShader().GetTags();
    if (auto found = active.find(tag); found != active.end())
        return found->second;
    if (currentSubShaderOnly)
        return defaultValue;
    // The other subshaders are searched in order. If subshader 1 is active and lacks the tag while
    // 0 and 2 have it, the value of 0 is returned.
    for (const auto& subShader : m_ParsedShader->GetSubShaders())
        if (auto found = subShader->GetTags().find(tag); found != subShader->GetTags().end())
            return found->second;
    return defaultValue;
}

int Shader::FindSubShaderWithTag(const std::string& tag, const std::string& value) const
{
    if (m_ParsedShader == nullptr)
        return -1;
    const auto& subShaders = m_ParsedShader->GetSubShaders();
    for (std::size_t i = 0; i < subShaders.size(); ++i)
    {
        const ShaderTagMap& tags = subShaders[i]->GetTags();
        if (auto found = tags.find(tag); found != tags.end() && found->second == value)
            return static_cast<int>(i);
    }
    return -1;
}

// The cached pointer aims into the pass vector of the parsed shader, so it must be taken anew on
// every change. With null, or a shader without subshaders, the count is 0 and FindPass finds
// nothing in subshader 0.
void Shader::HoldParsedShader(IntShader* parsed)
{
    m_ParsedShader = parsed;
    m_FirstSubShaderPasses = nullptr;
    m_FirstSubShaderPassCount = 0;
    if (parsed != nullptr && !parsed->GetSubShaders().empty())
    {
        const std::vector<Pass*>& passes = parsed->GetSubShaders().front()->GetPasses();
        m_FirstSubShaderPasses = passes.data();
        m_FirstSubShaderPassCount = passes.size();
    }
}

// FindPass sends every index other than 0 here, negative ones included. The sign is tested before
// the cast, since -1 as std::size_t would become a huge number.
Pass* Shader::FindPassOfLaterSubShader(int subShader, int pass) const
{
    if (m_ParsedShader == nullptr || subShader < 0 ||
        static_cast<std::size_t>(subShader) >= m_ParsedShader->GetSubShaders().size())
        return nullptr;
    const std::vector<Pass*>& passes = m_ParsedShader->GetSubShaders()[static_cast<std::size_t>(subShader)]->GetPasses();
    return pass >= 0 && static_cast<std::size_t>(pass) < passes.size() ? passes[static_cast<std::size_t>(pass)] : nullptr;
}

bool Shader::SetPass(int subShader, int pass)
{
    // Indices outside the parsed shader (a script's, or a material's across a reload)
    // apply nothing rather than read past the lists.
    Pass* chosen = FindPass(subShader, pass);
    // A pass is found only in a parsed shader, so m_ParsedShader is not null from here on.
    if (chosen == nullptr)
        return false;

    gCurrentShaderObject = this;
    gCurrentSubShader = subShader;
    // An owned shader keeps whichever sheet is active already. Only the error shader gets one
    // here, because the material's own sheet was not built for it.
    if (!m_OwnedShader)
    {
        PropertySheet* errorSheet = GetErrorShaderSheet();
        m_ParsedShader->SetActiveSheet(errorSheet != nullptr ? errorSheet : &m_ParsedShader->GetDefaultSheet());
    }
    SetCurrentShader(m_ParsedShader);
    // The old callback must run before ApplyPass, since the new pass may queue its own while it is
    // applied; run afterwards, that one would fire too early.
    RunPendingPassCallback();
    return chosen->ApplyPass();
}

bool Shader::ApplyShadowCasterPass(PropertySheet* sheet)
{
    return ApplyShadowPass(*this, m_ShadowCasterPass, sheet);
}

bool Shader::ApplyShadowCollectorPass(PropertySheet* sheet)
{
    return ApplyShadowPass(*this, m_ShadowCollectorPass, sheet);
}

std::uint32_t Shader::GetChannelsForSubShader(int subShader) const
{
    if (m_ParsedShader == nullptr || subShader < 0 ||
        static_cast<std::size_t>(subShader) >= m_ParsedShader->GetSubShaders().size())
        return 0;
    return m_ParsedShader->GetSubShaders()[static_cast<std::size_t>(subShader)]->GetChannelAssigns().GetSourceMask();
}

void Shader::BecameVisible()
{
    if (m_ParsedShader != nullptr)
        for (Pass* pass : m_ParsedShader->GetSubShaders().front()->GetPasses())
            pass->BecameVisible();
}

void Shader::BecameInvisible()
{
    if (m_ParsedShader != nullptr)
        for (Pass* pass : m_ParsedShader->GetSubShaders().front()->GetPasses())
            pass->BecameInvisible();
}

// The caller owns the result, which without a parsed shader is an empty sheet rather than null.
std::unique_ptr<PropertySheet> Shader::CreatePropertySheet() const
{
    if (m_ParsedShader == nullptr)
        return std::make_unique<PropertySheet>();
    return m_ParsedShader->CreatePropertySheet();
}

void Shader::AddMaterialUser(Material& material, ListNode<Material>& node)
{
    PropertySheet& sheet = material.GetProperties();
    if (m_ParsedShader != nullptr)
        sheet.AddPropertiesFrom(m_ParsedShader->GetStaticSheet(), true);
    m_MaterialUsers.PushBack(node);
    // Only the material's own shader node records this shader as its list owner; a material linked
    // through another node keeps its recorded shader.
    if (&node == &material.m_ShaderNode)
        material.m_UserListShader = this;
}

void Shader::SetStaticColor(int id, const ColorRGBAf& color)
{
    FastPropertyName name;
    name.index = id;
    auto saved = m_StaticProperties.m_Colors.find(name);
    if (saved == m_StaticProperties.m_Colors.end())
        return;
    saved->second = color;
    SetDirty();
    // The linked materials hold their own copies of static values, written when they were linked,
    // so each copy has to be updated as well.
    for (Material& material : m_MaterialUsers)
        material.GetProperties().SetVector(id, ColorToVector(color));
}

void Shader::SetStaticFloat(int id, float value)
{
    FastPropertyName name;
    name.index = id;
    // The object is marked dirty only when a saved value was changed; values pushed to the
    // materials alone do not count.
    if (auto saved = m_StaticProperties.m_Floats.find(name); saved != m_StaticProperties.m_Floats.end())
    {
        saved->second = value;
        SetDirty();
    }
    for (Material& material : m_MaterialUsers)
        material.GetProperties().SetFloat(id, value);
}

void Shader::SetStaticTexture(int id, Texture* texture)
{
    FastPropertyName name;
    name.index = id;
    if (auto saved = m_StaticProperties.m_TexEnvs.find(name); saved != m_StaticProperties.m_TexEnvs.end())
    {
        saved->second.m_Texture = PPtr<Texture>(texture);
        SetDirty();
    }
    for (Material& material : m_MaterialUsers)
        material.GetProperties().SetTexture(id, texture);
}

ColorRGBAf Shader::GetStaticColor(int id) const
{
    if (m_ParsedShader == nullptr)
        return {};
    // Colours are kept in the sheet as vectors, with x, y, z and w filling the four colour
    // components in order. An unknown ID gives a default-constructed colour.
    const Vector4f* value = m_ParsedShader->GetStaticSheet().GetVectors().Find(id);
    return value != nullptr ? ColorRGBAf{value->x, value->y, value->z, value->w} : ColorRGBAf{};
}

float Shader::GetStaticFloat(int id) const
{
    if (m_ParsedShader == nullptr)
        return 0.0f;
    const float* value = m_ParsedShader->GetStaticSheet().GetFloats().Find(id);
    // An undeclared ID gives 0, which cannot be told apart from a declared 0.
    return value != nullptr ? *value : 0.0f;
}

Texture* Shader::GetStaticTexture(int id) const
{
    FastPropertyName name;
    name.index = id;
    auto saved = m_StaticProperties.m_TexEnvs.find(name);
    return saved != m_StaticProperties.m_TexEnvs.end() ? saved->second.m_Texture.Resolve() : nullptr;
}

int Shader::GetMaximumLOD() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int lod)
{
    // An unchanged limit returns early, which spares a walk over all linked materials.
    if (m_ParsedShader == nullptr || lod == m_ParsedShader->GetMaximumLOD())
        return;
    m_ParsedShader->SetMaximumLOD(lod);
    RefreshMaterialQueues();
}

int Shader::GetGlobalMaximumLOD()
{
    return ::GetGlobalMaximumLOD();
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (lod == ::GetGlobalMaximumLOD())
        return;
    ::SetGlobalMaximumLOD(lod);
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjectPointers(kClassID, &shaders);
    for (Object* object : shaders)
    {
        auto* shader = static_cast<Shader*>(object);
        if (shader->m_ParsedShader == nullptr)
            continue;
        // The global limit takes part in choosing the active subshader, so the choice is made
        // again before the queues are read; the other order would hand the materials the old
        // queue.
        shader->m_ParsedShader->UpdateActiveSubShader();
        shader->RefreshMaterialQueues();
    }
}

int Shader::GetRenderQueue() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetRenderQueue() : 2000;
}

void Shader::RefreshMaterialQueues()
{
    for (Material& material : m_MaterialUsers)
        material.RefreshRenderQueue(GetRenderQueue());
}

void Shader::ReleaseParsedShader()
{
    m_OwnedShader.reset();
    HoldParsedShader(GetErrorShader());
    // Both pointers aim at passes of the parsed shader just freed, so they must not survive it.
    // PostParse finds them again.
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
}

void Shader::Parse(const std::string& text)
{
    // Cleared before parsing, so that a lookup by name that leads back to this shader meanwhile
    // finds no pending parse and does not start a second one.
    m_ParsePending = false;
    // The old parsed shader goes only now: during a reload a shader that another one's
    // fall-back reaches must hold a drawable shader until its new one is stored.
    m_OwnedShader = ParseShader(text, &m_DeclaredName);
    HoldParsedShader(m_OwnedShader ? m_OwnedShader.get() : GetErrorShader());
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
}

void Shader::PostParse()
{
    if (m_ParsedShader == nullptr)
        return;
    m_ParsedShader->UpdateActiveSubShader();
    // Saved values win over declared ones. If a float is saved as 0.3 and the text declares 0.5,
    // 0.3 stays; a float not saved yet is added with 0.5.
    m_DefaultProperties.AddMissingFromPropertySheet(m_ParsedShader->GetDefaultSheet());
    m_StaticProperties.AddMissingFromPropertySheet(m_ParsedShader->GetStaticSheet());
    m_StaticProperties.RemoveTexEnvsNotIn(m_ParsedShader->GetStaticSheet());
    m_ShadowCasterPass = FindPassByLightMode(*m_ParsedShader, kLightModeShadowCaster);
    m_ShadowCollectorPass = FindPassByLightMode(*m_ParsedShader, kLightModeShadowCollector);
}

std::vector<PPtr<Shader>> Shader::GetDependencyPointers() const
{
    std::vector<PPtr<Shader>> pointers;
    if (m_ParsedShader != nullptr)
        for (int instanceID : m_ParsedShader->GetDependencies())
        {
            PPtr<Shader> pointer;
            pointer.SetInstanceID(instanceID);
            pointers.push_back(pointer);
        }
    return pointers;
}

// No fall-back name, no mapper and a name that finds nothing all give the same null pointer.
PPtr<Shader> Shader::FindFallbackShader() const
{
    if (m_ParsedShader == nullptr || m_ParsedShader->GetFallbackName().empty())
        return PPtr<Shader>();
    ScriptMapper* mapper = GetScriptMapper();
    return PPtr<Shader>(mapper != nullptr ? mapper->FindShader(m_ParsedShader->GetFallbackName()) : nullptr);
}

// The object gets no text: it is registered at once and draws with the error shader its
// constructor took.
Shader* Shader::GetDefault()
{
    if (Shader* shader = dynamic_instanceID_cast<Shader>(gDefaultShaderID))
        return shader;
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (shader == nullptr)
        return nullptr;
    shader->SetHideFlags(kDefaultShaderHideFlags);
    gDefaultShaderID = shader->GetInstanceID();
    return shader;
}

void Shader::DestroyDefault()
{
    if (Shader* shader = dynamic_instanceID_cast<Shader>(gDefaultShaderID))
        DestroySingleObject(shader);
    gDefaultShaderID = 0;
}

void Shader::UnloadAllParsedShaders(std::vector<std::int32_t>& shaders)
{
    shaders.clear();
    Object::FindAllDerivedObjects(kClassID, &shaders);
    // No shader may stay current while the parsed shaders are freed below.
    SetCurrentShader(nullptr);
    for (std::int32_t instanceID : shaders)
    {
        Shader* shader = dynamic_instanceID_cast<Shader>(instanceID);
        // A shader that holds the error shader has nothing to free, but its ID stays in the list,
        // so ReloadShaders gives its text another try.
        if (shader == nullptr || !shader->m_OwnedShader)
            continue;
        // The error shader stands in until the new parse is stored, so that fall-back
        // chains never meet a shader without one.
        shader->ReleaseParsedShader();
        shader->m_ParsePending = true;
    }
}

void Shader::ReloadShaders(const std::vector<std::int32_t>& shaders)
{
    for (std::int32_t instanceID : shaders)
    {
        // The default shader has no text to parse and goes on holding the error shader.
        if (instanceID == gDefaultShaderID)
            continue;
        // The IDs may be older than this call, so a shader destroyed since they were collected is
        // skipped.
        Shader* shader = dynamic_instanceID_cast<Shader>(instanceID);
        if (shader == nullptr)
            continue;
        shader->Parse(shader->m_Script);
        shader->PostParse();
    }
}

void Shader::ReloadAllShaders()
{
    std::vector<std::int32_t> shaders;
    UnloadAllParsedShaders(shaders);
    ReloadShaders(shaders);
}

Shader* GetCurrentShaderObject()
{
    return gCurrentShaderObject;
}

int GetCurrentSubShaderIndex()
{
    return gCurrentSubShader;
}

namespace shader_detail
{
std::function<void()> gPendingPassCallback;

// The callback must not be empty, since calling an empty std::function throws;
// RunPendingPassCallback checks this first. It is moved out and the slot cleared before the call,
// so it cannot run twice, and a new one that it queues is kept.
void RunAndClearPendingPassCallback()
{
    std::function<void()> callback = std::move(gPendingPassCallback);
    gPendingPassCallback = nullptr;
    callback();
}
} // namespace shader_detail

// Only one callback is held: a new one replaces the old without running it, and an empty one
// cancels it.
void SetPendingPassCallback(std::function<void()> callback)
{
    shader_detail::gPendingPassCallback = std::move(callback);
}

bool HasPendingPassCallback()
{
    return static_cast<bool>(shader_detail::gPendingPassCallback);
}

// The result points into the pass itself, so it must not be kept beyond the life of that pass.
ChannelAssigns* GetCurrentPassChannels()
{
    Pass* pass = GetCurrentPass();
    return pass != nullptr ? &pass->GetChannelAssigns() : nullptr;
}
