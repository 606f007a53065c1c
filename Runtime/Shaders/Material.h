#pragma once
// A material: what renderers draw with, a shader plus the saved values of that shader's
// properties. For drawing it keeps a runtime property sheet, built on first need from the
// shader's defaults and the saved values, dropped by awake and release, rebuilt at once by
// reset and a shader change. While the sheet is built from a shader of the game's data,
// the material is linked into that shader's material list.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/QuarnPropertySheet.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <memory>
#include <string>

class Shader;
class Texture;

class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject, 21)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Bit 31 of the render queue marks a queue a script set: shader changes keep it.
    static constexpr std::uint32_t kCustomQueueBit = 0x80000000u;

    Material(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Material() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    // Saved values become the shader's defaults, and the sheet is built again.
    void Reset() override;

    // A new material of the shader (not null) named after it, with its defaults saved.
    static Material* CreateWithShader(Shader* shader, int hideFlags);
    // A new material named like the source, with its shader and saved values; its custom
    // queue and runtime sheet are not copied.
    static Material* CreateWithMaterial(Material* source, int hideFlags);
    // A new shader (same hide flags) made from the text, then a material of it.
    static Material* CreateWithString(const std::string& text, int hideFlags);

    // The shader, loading it on demand; the default shader when none resolves.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);

    // Builds the runtime sheet anew from the shader's defaults and the saved values.
    void BuildProperties();
    // The runtime sheet, built first when missing. Inline: every pass a material sets
    // reads it.
    PropertySheet& GetProperties()
    {
        if (!m_PropertySheet)
            BuildProperties();
        return *m_PropertySheet;
    }
    // The built sheet; null while none is built.
    PropertySheet* GetPropertySheet() const { return m_PropertySheet.get(); }
    // Takes ownership of a ready sheet (a copy of another material's), freeing the old.
    void SetPropertySheet(std::unique_ptr<PropertySheet> sheet);
    // Frees the sheet and unlinks from the shader; rebuilt on the next need.
    void ReleaseProperties();

    // Applies the pass of subshader 0 of the material's shader with the material's values;
    // false when it draws nothing. The error shader's passes when no shader resolves.
    bool SetPass(int pass);
    // The same through another shader and subshader (replacement shaders).
    bool SetPassWithShader(int pass, Shader* shader, int subShader);
    int GetPassCount() const;
    std::string GetTag(const std::string& tag, bool currentSubShaderOnly, const std::string& defaultValue) const;

    // Bits 0-30 of the queue, after building the sheet when missing.
    int GetRenderQueue();
    // A script's queue: kept across shader changes.
    void SetCustomRenderQueue(int queue);
    // The queue with its custom bit.
    std::uint32_t GetRawRenderQueue() const { return m_RenderQueue; }
    // A queue that no script set takes the shader's.
    void RefreshRenderQueue(int shaderQueue);

    void BecameVisible();
    void BecameInvisible();
    // The shader resolves and holds a pass that copies the screen.
    bool NeedsScreenCopy() const;
    bool HasScriptPasses() const { return m_HasScriptPasses; }

    // Setters change a saved value only when its name is saved, and the runtime value in
    // every case (building the sheet first).
    void SetColor(int id, const ColorRGBAf& color);
    void SetColorIndexed(int id, int component, float value);
    ColorRGBAf GetColor(int id);
    void SetFloat(int id, float value);
    float GetFloat(int id);
    bool HasProperty(int id);
    void SetMatrix(int id, const Matrix4x4f& matrix);
    Matrix4x4f GetMatrix(int id);
    void SetTexture(int id, Texture* texture);
    // The saved texture, not the runtime one.
    Texture* GetTexture(int id);
    void SetTextureOffset(int id, const Vector2f& offset);
    void SetTextureScale(int id, const Vector2f& scale);
    // Component 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void SetTextureScaleOffsetComponent(int id, int component, float value);
    void SetTextureRotation(int id, float degrees);
    // Saved values without building; (0, 0), (1, 1) and (0, 0) when absent.
    Vector2f GetTextureOffset(int id) const;
    Vector2f GetTextureScale(int id) const;
    Vector2f GetTexturePivot(int id) const;

    QuarnPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    ListNode<Material>& GetShaderNode() { return m_ShaderNode; }
    // For an instantiated copy the instance ID of its owner, else 0.
    std::int32_t GetOwner() const { return m_Owner; }

private:
    friend Material* GetInstantiatedMaterial(Material* material, Object* owner, bool silent);
    // Records itself in m_UserListShader when it links a material into its user list.
    friend class Shader;

    // The saved environment of the name; null when it is not saved.
    QuarnTexEnv* FindSavedTexEnv(int id);
    void ApplySheetTo(Shader& shader);
    // m_Shader resolved; without a lookup while the material is a user of that shader.
    Shader* ResolveShader() const;

    PPtr<Shader> m_Shader;
    std::unique_ptr<PropertySheet> m_PropertySheet;
    std::uint32_t m_RenderQueue = 2000;
    std::int32_t m_Owner = 0;
    QuarnPropertySheet m_SavedProperties;
    bool m_HasScriptPasses = false;
    ListNode<Material> m_ShaderNode{this};
    // The shader whose user list holds m_ShaderNode; alive while the node is in a list,
    // since a shader empties its list when it dies.
    Shader* m_UserListShader = nullptr;
};

// The material for drawing without one: made once (hide flags 13), kept until shutdown.
Material* GetDefaultMaterial();
// The owner's own copy of the material: the material itself when it already is the
// owner's (or is asked for without owner); otherwise a new copy named "<name> (Instance)".
// No material copies the built-in "Default-Diffuse.mat". Outside play mode the copy is
// reported unless silent.
Material* GetInstantiatedMaterial(Material* material, Object* owner, bool silent);

struct LastSetPass
{
    Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = 0;
    int pass = 0;
};
// What Material::SetPass or SetPassWithShader applied last.
const LastSetPass& GetLastSetPass();
// A shader that goes away leaves the record of the last pass, so that nothing reads it
// through a freed pointer (a script render saves the last pass and applies it again).
void ForgetLastSetPassShader(const Shader* shader);

// The image filters raise their screen-copy flag through this when a material takes a
// shader that grabs the screen; the camera library registers it.
void SetScreenCopyRequestCallback(void (*callback)());

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    TransferWithNameFlags(transfer, kNoFieldFlags);
    transfer.SetClassVersion(3);
    transfer.Transfer(m_Shader, "m_Shader", kKeepReferenceFieldFlag);
    // Data older than version 3 stored its values in another form; it keeps none.
    if (!transfer.StoredVersionMatches())
        return;
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
