/*
 * Combines a shader with saved property values into a runtime sheet, which SetPass hands to the
 * parsed shader before drawing. Saved values are keyed by name and runtime values by ID, so
 * setters translate the ID and update both sides. BuildProperties makes the sheet: shader defaults
 * first, saved values over them, then the link into the shader's user list. Awake and release drop
 * the sheet, and GetProperties builds it again when it is next needed. The last pass applied is
 * recorded for the whole program, and materials and shaders that go away must be taken out of that
 * record.
 */
#include "Runtime/Shaders/Material.h"

#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/QuarnPropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

IMPLEMENT_OBJECT_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
// Hidden from scripts and never saved or unloaded with a scene.
constexpr int kDefaultMaterialHideFlags = 13;
// Removes the custom mark in bit 31, leaving the queue number in bits 0 to 30.
constexpr std::uint32_t kQueueMask = 0x7FFFFFFFu;

// Holds plain pointers that own nothing: the material destructor clears one, and
// ForgetLastSetPassShader the other.
LastSetPass gLastSetPass;
std::int32_t gDefaultMaterialID = 0;
void (*gScreenCopyRequest)() = nullptr;

Material* NewMaterial(int hideFlags)
{
    auto* material =
        static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (material != nullptr)
        material->SetHideFlags(hideFlags);
    return material;
}
} // namespace

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

Material::~Material()
{
    if (gLastSetPass.material == this)
        gLastSetPass.material = nullptr;
}

void Material::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading may have replaced the shader and the saved values, so a sheet built from the earlier
    // ones is dropped; the next GetProperties builds a new one.
    ReleaseProperties();
    Shader* shader = GetShader();
    IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    m_HasScriptPasses = parsed != nullptr && parsed->HasScriptPass();
}

void Material::Reset()
{
    Super::Reset();
    ReleaseProperties();
    // Emptied first, because AddMissingFrom fills in only absent names and would otherwise keep
    // the old values.
    m_SavedProperties = QuarnPropertySheet();
    if (Shader* shader = GetShader())
        m_SavedProperties.AddMissingFrom(shader->GetDefaultProperties());
    BuildProperties();
}

Material* Material::CreateWithShader(Shader* shader, int hideFlags)
{
    if (shader == nullptr)
        return nullptr;
    Material* material = NewMaterial(hideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(shader->GetName());
    material->m_Shader = PPtr<Shader>(shader);
    material->m_SavedProperties.AddMissingFrom(shader->GetDefaultProperties());
    material->BuildProperties();
    return material;
}

Material* Material::CreateWithMaterial(Material* source, int hideFlags)
{
    if (source == nullptr)
        return nullptr;
    Material* material = NewMaterial(hideFlags);
    if (material == nullptr)
        return nullptr;
    material->SetName(source->GetName());
    material->m_Shader = source->m_Shader;
    // The new material has no saved values yet, so every value of the source counts as missing and
    // is taken over.
    material->m_SavedProperties.AddMissingFrom(source->m_SavedProperties);
    material->BuildProperties();
    return material;
}

Material* Material::CreateWithString(const std::string& text, int hideFlags)
{
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (shader == nullptr)
        return nullptr;
    // Set before the text, so the shader carries the same flags as the material that will use it.
    shader->SetHideFlags(hideFlags);
    shader->SetScriptText(text);
    return CreateWithShader(shader, hideFlags);
}

Shader* Material::GetShader() const
{
    if (Shader* shader = m_Shader.Resolve())
        return shader;
    return Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    // The null case below returns without BuildProperties, so the unlinking has to happen here, or
    // the material would stay in the old shader's list.
    m_ShaderNode.RemoveFromList();
    if (shader == nullptr)
    {
        m_Shader = PPtr<Shader>();
        SetDirty();
        if (Shader* fallback = Shader::GetDefault())
            RefreshRenderQueue(fallback->GetRenderQueue());
        return;
    }
    m_Shader = PPtr<Shader>(shader);
    // Values saved under the previous shader stay, so a colour that both shaders name keeps the
    // material's value and only new names take defaults.
    m_SavedProperties.AddMissingFrom(shader->GetDefaultProperties());
    BuildProperties();
    IntShader* parsed = shader->GetParsedShader();
    if (parsed != nullptr && parsed->GrabsScreen() && gScreenCopyRequest != nullptr)
        gScreenCopyRequest();
    SetDirty();
}

// Starts from nothing each time: runtime values whose names are not saved, matrices among them,
// are lost here.
void Material::BuildProperties()
{
    m_PropertySheet.reset();
    m_ShaderNode.RemoveFromList();
    Shader* shader = GetShader();
    if (shader == nullptr)
    {
        // No shader can be made (no graphics device): an empty sheet keeps values set.
        m_PropertySheet = std::make_unique<PropertySheet>();
        return;
    }
    RefreshRenderQueue(shader->GetRenderQueue());
    m_PropertySheet = shader->CreatePropertySheet();

    // Both checks run before either set of values is assigned to the sheet. Separate variables
    // keep a hit in the first from skipping the second, as a direct || would.
    const bool shaderCleared = shader->GetDefaultProperties().CheckTextureDimensions(*m_PropertySheet);
    const bool materialCleared = m_SavedProperties.CheckTextureDimensions(*m_PropertySheet);
    if (shaderCleared || materialCleared)
        ErrorStringObject("The material had textures of the wrong type assigned. Texture bindings cleared", this);

    // The order decides which value wins: with a shader default of 0.5 and a saved 0.8 for the
    // same float, the sheet ends with 0.8.
    shader->GetDefaultProperties().AssignDefinedPropertiesTo(*m_PropertySheet);
    m_SavedProperties.AssignDefinedPropertiesTo(*m_PropertySheet);

    // When GetShader fell back to the default shader, m_Shader does not name it, and the material
    // is not linked into its list.
    if (PPtrIsValid(m_Shader))
        shader->AddMaterialUser(*this, m_ShaderNode);
}

// Inline: only this file calls it, on every SetPass.
inline Shader* Material::ResolveShader() const
{
    // Setting a pass is the hot path: skip the instance ID lookup while the material is
    // linked into the very shader it names.
    if (m_ShaderNode.IsInList() && m_UserListShader != nullptr &&
        m_UserListShader->GetInstanceID() == m_Shader.GetInstanceID())
        return m_UserListShader;
    // Can be null: unlike GetShader this puts no default in its place, so SetPass can tell the
    // material's own shader from the fallback.
    return m_Shader.Resolve();
}

void Material::SetPropertySheet(std::unique_ptr<PropertySheet> sheet)
{
    // Replaces only the sheet; the render queue and the link to the shader stay as they are.
    m_PropertySheet = std::move(sheet);
}

void Material::ReleaseProperties()
{
    m_PropertySheet.reset();
    m_ShaderNode.RemoveFromList();
}

inline void Material::ApplySheetTo(Shader& shader)
{
    if (IntShader* parsed = shader.GetParsedShader())
        parsed->SetActiveSheet(&GetProperties());
}

// The sheet goes only to the material's own shader; the default shader is applied without it. The
// pass is recorded before it is applied, so one that fails is recorded too.
bool Material::SetPass(int pass)
{
    Shader* shader = ResolveShader();
    if (shader != nullptr)
        ApplySheetTo(*shader);
    else
        shader = Shader::GetDefault();
    gLastSetPass = {this, shader, 0, pass};
    return shader != nullptr && shader->SetPass(0, pass);
}

// Leaves m_Shader and the list link untouched, so the replacement lasts for this pass only. A null
// shader is recorded as well, and nothing is drawn.
bool Material::SetPassWithShader(int pass, Shader* shader, int subShader)
{
    gLastSetPass = {this, shader, subShader, pass};
    if (shader == nullptr)
        return false;
    ApplySheetTo(*shader);
    return shader->SetPass(subShader, pass);
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // Counts the passes of the first subshader, the one SetPass uses, and relies on a parsed
    // shader having at least one.
    return parsed != nullptr ? parsed->GetSubShaders().front()->GetPassCount() : 0;
}

std::string Material::GetTag(const std::string& tag, bool currentSubShaderOnly, const std::string& defaultValue) const
{
    // Resolved directly, so that a material without a shader gives the caller's default value and
    // not a tag of the default shader.
    Shader* shader = m_Shader.Resolve();
    return shader != nullptr ? shader->GetTag(tag, currentSubShaderOnly, defaultValue) : defaultValue;
}

int Material::GetRenderQueue()
{
    // Building a missing sheet also takes over the shader's queue; without this a new material
    // could still report its initial 2000.
    GetProperties();
    return static_cast<int>(m_RenderQueue & kQueueMask);
}

void Material::SetCustomRenderQueue(int queue)
{
    // A queue of 3000 is stored as 0x80000BB8 and read back as 3000. No argument clears the mark:
    // even 0 is stored as 0x80000000.
    m_RenderQueue = (static_cast<std::uint32_t>(queue) & kQueueMask) | kCustomQueueBit;
}

void Material::RefreshRenderQueue(int shaderQueue)
{
    // With the mark set the shader's queue is ignored, so a custom 3000 survives a change to a
    // shader with queue 2000.
    if ((m_RenderQueue & kCustomQueueBit) == 0)
        m_RenderQueue = static_cast<std::uint32_t>(shaderQueue) & kQueueMask;
}

void Material::BecameVisible()
{
    if (Shader* shader = GetShader())
        shader->BecameVisible();
}

void Material::BecameInvisible()
{
    if (Shader* shader = GetShader())
        shader->BecameInvisible();
}

bool Material::NeedsScreenCopy() const
{
    Shader* shader = m_Shader.Resolve();
    IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr && parsed->GrabsScreen();
}

void Material::SetColor(int id, const ColorRGBAf& color)
{
    PropertySheet& sheet = GetProperties();
    if (auto saved = m_SavedProperties.m_Colors.find(PropertyNameFromID(id)); saved != m_SavedProperties.m_Colors.end())
    {
        saved->second = color;
        SetDirty();
    }
    // A colour whose name is not saved lives only in the sheet, so it lasts until the sheet is
    // dropped or rebuilt.
    sheet.SetVector(id, ColorToVector(color));
}

void Material::SetColorIndexed(int id, int component, float value)
{
    PropertySheet& sheet = GetProperties();
    // A component outside 0 to 3 leaves the saved colour alone, which keeps the array index below
    // in range; the sheet still gets the call.
    if (auto saved = m_SavedProperties.m_Colors.find(PropertyNameFromID(id));
        saved != m_SavedProperties.m_Colors.end() && component >= 0 && component < 4)
    {
        float* channels[] = {&saved->second.r, &saved->second.g, &saved->second.b, &saved->second.a};
        *channels[component] = value;
        SetDirty();
    }
    sheet.SetVectorComponent(id, component, value);
}

ColorRGBAf Material::GetColor(int id)
{
    // Colours share the sheet's vector table, with x, y, z, w holding r, g, b, a; an absent one
    // gives a default-constructed colour.
    const Vector4f* value = GetProperties().GetVectors().Find(id);
    return value != nullptr ? ColorRGBAf{value->x, value->y, value->z, value->w} : ColorRGBAf{};
}

void Material::SetFloat(int id, float value)
{
    PropertySheet& sheet = GetProperties();
    if (auto saved = m_SavedProperties.m_Floats.find(PropertyNameFromID(id)); saved != m_SavedProperties.m_Floats.end())
    {
        saved->second = value;
        SetDirty();
    }
    sheet.SetFloat(id, value);
}

float Material::GetFloat(int id)
{
    const float* value = GetProperties().GetFloats().Find(id);
    return value != nullptr ? *value : 0.0f;
}

bool Material::HasProperty(int id)
{
    return GetProperties().HasProperty(id);
}

void Material::SetMatrix(int id, const Matrix4x4f& matrix)
{
    // Matrices have no saved counterpart here, so the material is not marked dirty and the value
    // goes with the sheet.
    GetProperties().SetMatrix(id, matrix);
}

Matrix4x4f Material::GetMatrix(int id)
{
    if (const Matrix4x4f* value = GetProperties().GetMatrices().Find(id))
        return *value;
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

QuarnTexEnv* Material::FindSavedTexEnv(int id)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyNameFromID(id));
    return saved != m_SavedProperties.m_TexEnvs.end() ? &saved->second : nullptr;
}

void Material::SetTexture(int id, Texture* texture)
{
    PropertySheet& sheet = GetProperties();
    if (QuarnTexEnv* saved = FindSavedTexEnv(id))
    {
        saved->m_Texture = PPtr<Texture>(texture);
        SetDirty();
    }
    sheet.SetTexture(id, texture);
}

Texture* Material::GetTexture(int id)
{
    // Called for its effect: building a missing sheet runs the texture dimension check on the
    // saved values before one is read.
    GetProperties();
    const QuarnTexEnv* saved = FindSavedTexEnv(id);
    return saved != nullptr ? saved->m_Texture.Resolve() : nullptr;
}

void Material::SetTextureOffset(int id, const Vector2f& offset)
{
    PropertySheet& sheet = GetProperties();
    if (QuarnTexEnv* saved = FindSavedTexEnv(id))
    {
        saved->m_Offset = offset;
        SetDirty();
    }
    sheet.SetTextureOffset(id, offset.x, offset.y);
}

void Material::SetTextureScale(int id, const Vector2f& scale)
{
    PropertySheet& sheet = GetProperties();
    if (QuarnTexEnv* saved = FindSavedTexEnv(id))
    {
        saved->m_Scale = scale;
        SetDirty();
    }
    sheet.SetTextureScale(id, scale.x, scale.y);
}

void Material::SetTextureScaleOffsetComponent(int id, int component, float value)
{
    PropertySheet& sheet = GetProperties();
    if (QuarnTexEnv* saved = FindSavedTexEnv(id); saved != nullptr && component >= 0 && component < 4)
    {
        float* components[] = {&saved->m_Scale.x, &saved->m_Scale.y, &saved->m_Offset.x, &saved->m_Offset.y};
        *components[component] = value;
        SetDirty();
    }
    sheet.SetTextureScaleOffsetComponent(id, component, value);
}

void Material::SetTextureRotation(int id, float degrees)
{
    PropertySheet& sheet = GetProperties();
    if (QuarnTexEnv* saved = FindSavedTexEnv(id))
    {
        saved->rotation = degrees;
        SetDirty();
    }
    sheet.SetTextureRotation(id, degrees);
}

Vector2f Material::GetTextureOffset(int id) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyNameFromID(id));
    // The fallbacks in these getters are neutral: no offset, and a scale of 1 that leaves
    // coordinates unchanged.
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Offset : Vector2f{0.0f, 0.0f};
}

Vector2f Material::GetTextureScale(int id) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyNameFromID(id));
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Scale : Vector2f{1.0f, 1.0f};
}

Vector2f Material::GetTexturePivot(int id) const
{
    auto saved = m_SavedProperties.m_TexEnvs.find(PropertyNameFromID(id));
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.pivot : Vector2f{0.0f, 0.0f};
}

Material* GetDefaultMaterial()
{
    // Looked up by instance ID, so a destroyed default material is noticed and made again; the ID
    // is 0 until one exists.
    if (Material* material = dynamic_instanceID_cast<Material>(gDefaultMaterialID))
        return material;
    Material* material = NewMaterial(kDefaultMaterialHideFlags);
    gDefaultMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Material* GetInstantiatedMaterial(Material* material, Object* owner, bool silent)
{
    if (material == nullptr)
    {
        material = GetBuiltinResources().GetResource<Material>("Default-Diffuse.mat");
        if (material == nullptr)
            return nullptr;
    }
    const std::int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // For an owner with ID 42, a shared material (owner 0) is copied and the copy marked 42;
    // passing that copy in again returns it unchanged. Callers therefore have to keep the returned
    // pointer, or each call on the shared material makes another copy.
    if (material->m_Owner == ownerID)
        return material;
    if (!silent && !IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          owner);

    Material* copy = NewMaterial(0);
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = ownerID;
    // Copying the sheet carries over values set only at run time, which a rebuild from the saved
    // ones would lose. Without a sheet, the copy builds its own on first need.
    if (material->m_PropertySheet)
        copy->m_PropertySheet = std::make_unique<PropertySheet>(*material->m_PropertySheet);
    // Copied raw, so a custom queue keeps its mark in the copy.
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties.Assign(material->m_SavedProperties);
    // A copied sheet bypasses BuildProperties, which normally makes this link, so it is made here;
    // ResolveShader needs it to skip the lookup.
    if (PPtrIsValid(copy->m_Shader))
        copy->m_Shader->AddMaterialUser(*copy, copy->m_ShaderNode);
    // Otherwise worked out only in AwakeAfterLoad, so the copy takes the source's answer.
    copy->m_HasScriptPasses = material->m_HasScriptPasses;
    return copy;
}

const LastSetPass& GetLastSetPass()
{
    return gLastSetPass;
}

void ForgetLastSetPassShader(const Shader* shader)
{
    // Only the shader is cleared; the material, subshader and pass numbers stay in the record.
    if (gLastSetPass.shader == shader)
        gLastSetPass.shader = nullptr;
}

void SetScreenCopyRequestCallback(void (*callback)())
{
    // Replaces the earlier callback; with null, SetShader makes no request.
    gScreenCopyRequest = callback;
}
