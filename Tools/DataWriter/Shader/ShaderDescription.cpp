#include "Tools/DataWriter/Shader/ShaderDescription.h"

#include "External/vexil/Library/VexilErrors.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"

#include <memory>

namespace
{
using Json = nlohmann::ordered_json;

bool WriteDescribedShader(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    Object* object = CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "the Shader class is not registered";
        return false;
    }
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    Shader& shader = static_cast<Shader&>(*object);
    if (!LoadShaderFromDescription(description, shader, error))
        return false;
    // A shader object is named as its text declares: scripts of old data see the stored
    // name, of newer data the declared one, and both must be the name they find it by.
    shader.SetName(shader.GetDeclaredName().c_str());
    BuildTypeTree(shader, tree, kSerializeGameRelease);
    WriteObjectToBuffer(shader, native, kSerializeGameRelease);
    return true;
}
} // namespace

bool LoadShaderFromDescription(const Json& description, Shader& shader, std::string& error)
{
    try
    {
        if (!description.is_object() || !description.contains("file"))
        {
            error = "a shader description is a JSON object with a \"file\"";
            return false;
        }
        if (!IsGfxDeviceCreated())
        {
            error = "shaders parse on a graphics device: the writer needs one (the null device will do)";
            return false;
        }
        const std::string path = description["file"].get<std::string>();
        std::string text;
        if (!ReadShaderFileText(path, text, error))
            return false;
        // The parse fills the default properties that are stored beside the text. A
        // text that only needs more than the writer's device (programs, say) parses
        // without an error report and is kept: the player parses it again on its own.
        if (!shader.SetScriptText(text) && HasVexilError())
        {
            error = "the shader file " + path + " does not parse";
            return false;
        }
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

void RegisterShaderDescription()
{
    static constexpr DescriptionKey kShaderKeys[] = {
        {"file", DescriptionValueKind::kString, "the shader's text file, relative to the folder the writer runs in"},
    };
    RegisterCompactObjectWriter(Shader::kClassID, "shader", &WriteDescribedShader,
                                {"shader", DescriptionValueKind::kObject,
                                 "a shader from its text, parsed as the player parses it", kShaderKeys});
}
