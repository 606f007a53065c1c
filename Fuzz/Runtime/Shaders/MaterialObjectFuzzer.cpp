// Reads mutated stored materials, shaders and script mappers through the fast or the
// converting reader in either byte order, awakes them on the null device (a shader parses
// its mutated text), then builds material sheets, applies passes and finds shaders by
// name. Nothing may crash, leak or touch memory outside its buffers, and a read object
// must write back and read back the same.

#include "Fuzz/Runtime/Shaders/MaterialObjectFuzzTarget.h"
#include "External/vexil/Library/intshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelSetup.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/NullDeviceFuzzSetUp.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <map>
#include <string>
#include <vector>

namespace
{
// What was read writes back to bytes that read back to the same bytes.
void CheckWriteBack(Object& object, int classID)
{
    std::vector<std::uint8_t> written;
    WriteObjectToBuffer(object, written);
    FuzzObjectHandle again(classID);
    ReadFuzzedObject(written, classID, false, false, *again.object);
    std::vector<std::uint8_t> rewritten;
    WriteObjectToBuffer(*again.object, rewritten);
    FUZZ_CHECK(rewritten == written);
}

void ExerciseMaterial(Material& material)
{
    material.AwakeAfterLoad(AwakeMode::FromFile);
    material.BuildProperties();
    for (int pass = -1; pass < 3; ++pass)
        material.SetPass(pass);
    material.GetRenderQueue();
    material.SetFloat(FastPropertyName("_Shininess").GetIndex(), 0.25f);
    material.SetTexture(FastPropertyName("_MainTex").GetIndex(), nullptr);
    material.SetTextureScaleOffsetComponent(FastPropertyName("_MainTex").GetIndex(), 2, 0.5f);
    material.GetPassCount();
    material.NeedsScreenCopy();
    material.ReleaseProperties();
}

void ExerciseShader(Shader& shader)
{
    shader.AwakeAfterLoad(AwakeMode::FromFile);
    for (int subShader = -1; subShader < 2; ++subShader)
        for (int pass = -1; pass < 3; ++pass)
            shader.SetPass(subShader, pass);
    FuzzObjectHandle material(Material::kClassID);
    auto& user = static_cast<Material&>(*material.object);
    // An unregistered shader cannot be referenced, so the material is linked by hand.
    user.GetSavedProperties().AddMissingFrom(shader.GetDefaultProperties());
    shader.AddMaterialUser(user, user.GetShaderNode());
    user.SetPassWithShader(0, &shader, 0);
    user.SetPassWithShader(1, &shader, 1);
    shader.SetStaticColor(FastPropertyName("_Tint").GetIndex(), ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    shader.SetMaximumLOD(100);
    shader.GetTag("Queue", false, "");
}

void ExerciseScriptMapper(ScriptMapper& mapper)
{
    mapper.FindShader("Fuzz/Base");
    mapper.FindShader(" Glossy");
    mapper.FindShader("Alpha/Diffuse");
    for (const auto& [shader, name] : mapper.GetShaders().GetObjectToName())
        mapper.FindShader(name);
    mapper.RemoveShader(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartNullDeviceFuzzing();
    // A registered shader and script mapper that stored references and names may reach.
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    shader->SetScriptText(kMaterialObjectFuzzShaderText);
    auto* mapper =
        static_cast<ScriptMapper*>(CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    mapper->GetShaders().Add(shader, "Fuzz/Base");
    mapper->GetShaders().Add(shader, "Specular");
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int classID = MaterialObjectFuzzClass(data[0]);
    const bool bigEndian = (data[0] & kMaterialObjectFuzzBigEndian) != 0;
    const bool safe = (data[0] & kMaterialObjectFuzzSafeReader) != 0;
    // A copy of exactly the object's bytes, so reads past them are caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);

    FuzzObjectHandle handle(classID);
    ReadFuzzedObject(bytes, classID, bigEndian, safe, *handle.object);
    CheckWriteBack(*handle.object, classID);
    if (auto* material = dynamic_cast<Material*>(handle.object))
        ExerciseMaterial(*material);
    else if (auto* shader = dynamic_cast<Shader*>(handle.object))
        ExerciseShader(*shader);
    else if (auto* mapper = dynamic_cast<ScriptMapper*>(handle.object))
        ExerciseScriptMapper(*mapper);
    return 0;
}
