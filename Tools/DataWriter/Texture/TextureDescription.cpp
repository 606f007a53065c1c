#include "Tools/DataWriter/Texture/TextureDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecoding.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

bool WriteDescribedTexture(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    Object* object = CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "the Texture2D class is not registered";
        return false;
    }
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    Texture2D& texture = static_cast<Texture2D&>(*object);
    if (!LoadTextureFromDescription(description, texture, error))
        return false;
    BuildTypeTree(texture, tree, kSerializeGameRelease);
    WriteObjectToBuffer(texture, native, kSerializeGameRelease);
    return true;
}
} // namespace

bool LoadTextureFromDescription(const Json& description, Texture2D& texture, std::string& error)
{
    try
    {
        if (!description.is_object() || !description.contains("file"))
        {
            error = "an image description is a JSON object with a \"file\"";
            return false;
        }
        const std::string path = description["file"].get<std::string>();
        const bool mipMaps = description.value("mipMaps", false);
        const int compression = description.value("compression", 0);
        if (compression < 0 || compression > 2)
        {
            error = "\"compression\" is 0 to 2";
            return false;
        }
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        if (!file.good() && !file.eof())
        {
            error = "cannot read the image file " + path;
            return false;
        }
        if (bytes.empty())
        {
            error = "the image file " + path + " is missing or empty";
            return false;
        }
        // The decoders keep the texture's mip-map flag when they re-initialise it.
        if (!texture.InitTexture(1, 1, kTexFormatARGB32, mipMaps ? Texture2D::kMipmapMask : 0, 1))
        {
            error = "the texture refused its first definition";
            return false;
        }
        // The writer has no device; DXT compression is what the description asks for, and
        // a player without DXT support decompresses at upload.
        const bool deviceDXT = gGraphicsCaps.hasS3TC;
        gGraphicsCaps.hasS3TC = true;
        LoadImageIntoTexture(texture, bytes.data(), bytes.size(), compression);
        gGraphicsCaps.hasS3TC = deviceDXT;
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

void RegisterTextureDescription()
{
    RegisterCompactObjectWriter(Texture2D::kClassID, "image", &WriteDescribedTexture);
}
