#pragma once
// A shader asset: shader-language source text that is parsed into a shader the device
// can draw with. A shader applies its passes with a material's values, keeps the saved
// default and static values of its properties, knows the materials built from it and
// pushes static-value and level-of-detail changes to them.
//
// A shader never holds no parsed shader: until its text parses, when it fails to parse,
// and while every shader is being parsed again, it holds the shared error shader.

#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Shaders/QuarnPropertySheet.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChannelAssigns;
class IntShader;
class Material;
class Pass;
class PropertySheet;
class Texture;

class Shader : public TextAsset
{
    DECLARE_OBJECT_CLASS(Shader, TextAsset, 48)
    DECLARE_OBJECT_SERIALIZE()

public:
    // Holds the error shader. Unless the shader is being loaded (parsed later, on the
    // main thread, by AwakeAfterLoad), its saved sheets take the error shader's values.
    Shader(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Shader() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    // The stored name for data older than "2.1a1", the name the text declares otherwise.
    const char* GetName() const override;
    // Parses the new text; true when it gave something other than the error shader.
    bool SetScriptText(const std::string& text) override;
    const std::string& GetDeclaredName() const { return m_DeclaredName; }

    bool IsSupported() const;
    // The tag of the active subshader; unless only it is asked, then the first other
    // subshader that has one. The default when none has.
    std::string GetTag(const std::string& tag, bool currentSubShaderOnly, const std::string& defaultValue) const;
    // The first subshader whose tag (name ignoring case) has exactly the value; -1.
    int FindSubShaderWithTag(const std::string& tag, const std::string& value) const;
    // Makes this shader and subshader current and applies the pass: false when it draws
    // nothing, and when either index lies outside the parsed shader (nothing applied).
    bool SetPass(int subShader, int pass);
    // Applies the shadow pass with the sheet (the shader's defaults when none); false
    // when the shader has no such pass.
    bool ApplyShadowCasterPass(PropertySheet* sheet);
    bool ApplyShadowCollectorPass(PropertySheet* sheet);
    Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    // The vertex channels the subshader reads; 0 for an index outside the shader.
    std::uint32_t GetChannelsForSubShader(int subShader) const;
    // Passed to every pass of subshader 0.
    void BecameVisible();
    void BecameInvisible();
    // A copy of the parsed shader's defaults.
    std::unique_ptr<PropertySheet> CreatePropertySheet() const;
    // Builds the material's sheet when missing, writes the static values into it and
    // links the material at the end of this shader's material list.
    void AddMaterialUser(Material& material, ListNode<Material>& node);
    List<Material>& GetMaterialUsers() { return m_MaterialUsers; }

    // Static values. A colour the saved static values lack changes nothing; a float or
    // texture still reaches every linked material. The getters of colours and floats
    // answer the values the text declares; the texture getter the saved texture.
    void SetStaticColor(int id, const ColorRGBAf& color);
    void SetStaticFloat(int id, float value);
    void SetStaticTexture(int id, Texture* texture);
    ColorRGBAf GetStaticColor(int id) const;
    float GetStaticFloat(int id) const;
    Texture* GetStaticTexture(int id) const;

    // The shader's own limit (-1 uses the global one); a change refreshes the queues of
    // the linked materials that have no custom queue.
    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);
    int GetRenderQueue() const;

    // Parses the text into the parsed shader (the error shader when it fails).
    void Parse(const std::string& text);
    // Chooses the active subshader, adds the parsed shader's names missing from the saved
    // sheets, drops saved static textures it does not declare, finds the shadow passes.
    void PostParse();
    bool IsParsePending() const { return m_ParsePending; }
    // Never null once a graphics device made the error shader.
    IntShader* GetParsedShader() const { return m_ParsedShader; }

    QuarnPropertySheet& GetDefaultProperties() { return m_DefaultProperties; }
    QuarnPropertySheet& GetStaticProperties() { return m_StaticProperties; }

    // The hidden default shader (hide flags 13), made on the first request; made again
    // after the shutdown destroyed it.
    static Shader* GetDefault();
    // Destroys the default shader when one exists: it holds the error shader, so it goes
    // when the shader system does.
    static void DestroyDefault();
    // Parses every shader again (after the graphics context was made anew).
    static void ReloadAllShaders();
    // Every shader's instance ID; the parsed shaders are freed (the error shader held in
    // their place) and marked pending.
    static void UnloadAllParsedShaders(std::vector<std::int32_t>& shaders);
    static void ReloadShaders(const std::vector<std::int32_t>& shaders);

private:
    // The reference walk visits the shaders the parsed shader borrows from and its
    // fall-back; nothing of them is stored or written back.
    template <class TransferFunction>
    void TransferReferencedShaders(TransferFunction& transfer);
    std::vector<PPtr<Shader>> GetDependencyPointers() const;
    PPtr<Shader> FindFallbackShader() const;

    // Frees the parsed shader unless it is the error shader, and holds the error shader.
    void ReleaseParsedShader();
    void RefreshMaterialQueues();
    // Holds the parsed shader (or none) and its subshader 0's passes, which a material's
    // SetPass reaches on every draw.
    void HoldParsedShader(IntShader* parsed);
    // The pass of the subshader at that index; null outside the parsed shader.
    Pass* FindPass(int subShader, int pass) const
    {
        if (subShader != 0)
            return FindPassOfLaterSubShader(subShader, pass);
        return static_cast<std::size_t>(pass) < m_FirstSubShaderPassCount ? m_FirstSubShaderPasses[pass] : nullptr;
    }
    Pass* FindPassOfLaterSubShader(int subShader, int pass) const;

    bool m_ParsePending = false;
    // The parsed shader is the owned one, or the shared error shader when none is owned.
    std::unique_ptr<IntShader> m_OwnedShader;
    IntShader* m_ParsedShader = nullptr;
    Pass* m_ShadowCasterPass = nullptr;
    Pass* m_ShadowCollectorPass = nullptr;
    // Subshader 0's pass list of the parsed shader; the parser fixes it, so it stays valid
    // until the parsed shader changes.
    Pass* const* m_FirstSubShaderPasses = nullptr;
    std::size_t m_FirstSubShaderPassCount = 0;
    QuarnPropertySheet m_DefaultProperties;
    QuarnPropertySheet m_StaticProperties;
    List<Material> m_MaterialUsers;
    std::string m_DeclaredName;
};

// The shader and subshader whose pass was applied last; null after that shader died.
Shader* GetCurrentShaderObject();
int GetCurrentSubShaderIndex();
// What an off-screen or script pass leaves for the next pass application, which runs it
// once and clears it.
void SetPendingPassCallback(std::function<void()> callback);
bool HasPendingPassCallback();
namespace shader_detail
{
// Held here so that the check on every pass application stays inline.
extern std::function<void()> gPendingPassCallback;
void RunAndClearPendingPassCallback();
} // namespace shader_detail
// Runs the pending callback once, when there is one (the render loop after each draw).
inline void RunPendingPassCallback()
{
    if (shader_detail::gPendingPassCallback)
        shader_detail::RunAndClearPendingPassCallback();
}

// The channel assignments of the pass applied last; null when none lives.
ChannelAssigns* GetCurrentPassChannels();

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    TransferWithNameFlags(transfer, kNoFieldFlags);
    transfer.Transfer(m_DefaultProperties, "m_DefaultProperties");
    transfer.Transfer(m_StaticProperties, "m_StaticProperties");
    if (transfer.IsRemappingPPtrs())
        TransferReferencedShaders(transfer);
}

template <class TransferFunction>
void Shader::TransferReferencedShaders(TransferFunction& transfer)
{
    std::vector<PPtr<Shader>> dependencies = GetDependencyPointers();
    transfer.Transfer(dependencies, "m_Dependencies", kHideInEditorFieldFlag);
    PPtr<Shader> fallback = FindFallbackShader();
    transfer.Transfer(fallback, "m_Fallback", kHideInEditorFieldFlag);
}
