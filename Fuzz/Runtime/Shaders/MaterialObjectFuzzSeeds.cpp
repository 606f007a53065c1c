// Writes the seed files of the material object fuzzer with the engine's own transfer: a
// material of the fuzzer's shader with saved values, shaders with and without a parsing
// text and saved sheets, and a script mapper, each in both byte orders and for both
// readers.
// Usage: MaterialObjectFuzzSeeds <corpus folder>
#include "Fuzz/Runtime/Shaders/MaterialObjectFuzzTarget.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/fuzz/StoredObjectSeeds.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The flag byte's parts the target reads.
constexpr StoredObjectSeedFlags kSeedFlags{kMaterialObjectFuzzClasses, kMaterialObjectFuzzClassCount,
                                           kMaterialObjectFuzzSafeReader, kMaterialObjectFuzzBigEndian};

template <class T>
T* Create()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Registered));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    RegisterAllClasses();
    InitializeAllClasses();
    StartNullGfxDevice();

    // Made in the fuzzer's order, so the stored reference names its shader.
    auto* shader = Create<Shader>();
    shader->SetScriptText(kMaterialObjectFuzzShaderText);
    auto* mapper = Create<ScriptMapper>();
    mapper->GetShaders().Add(shader, "Fuzz/Base");
    mapper->GetShaders().Add(shader, "Specular");
    auto* include = Create<TextAsset>();
    mapper->GetShaderIncludes().Add(include, "Fuzz/Include.cginc");

    // The parse saved the declared values; the stored ones differ from them.
    shader->GetDefaultProperties().m_Colors[FastPropertyName("_Color")] = {1.0f, 0.5f, 0.25f, 1.0f};
    QuarnTexEnv& mainTex = shader->GetDefaultProperties().GetOrCreateTexEnv(FastPropertyName("_MainTex"));
    mainTex.m_Scale = {2.0f, 2.0f};
    mainTex.m_Offset = {0.5f, 0.25f};

    auto* material = Create<Material>();
    material->SetName("Fuzz Material");
    material->SetShader(shader);
    material->GetSavedProperties().m_Floats[FastPropertyName("_Undeclared")] = 3.0f;
    material->GetSavedProperties().GetOrCreateTexEnv(FastPropertyName("_MainTex")).m_Texture =
        PPtr<Texture>(Create<Texture2D>());

    auto* plain = Create<Shader>();
    plain->SetScriptText("Shader \"Fuzz/Plain\" { SubShader { Pass { Cull Off } } Fallback \"Fuzz/Base\" }");

    bool ok = WriteStoredObjectSeeds(folder, "shader", *shader, kSeedFlags);
    ok &= WriteStoredObjectSeeds(folder, "shader-plain", *plain, kSeedFlags);
    ok &= WriteStoredObjectSeeds(folder, "script-mapper", *mapper, kSeedFlags);
    ok &= WriteStoredObjectSeeds(folder, "material", *material, kSeedFlags);
    return ok ? 0 : 1;
}
