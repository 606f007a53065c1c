/*
 * Turns JSON descriptions into serialized Texture2D and Cubemap objects. A registered writer makes
 * a temporary engine object, lets a fill function load its pixels, then records its type tree and
 * bytes. An image goes either to the generator whose key it holds or down the file path, which
 * probes the PNG or JPEG before loading it. The generators and the accepted image keys live in
 * function-local statics, and adding a generator registers the image writer again. JSON type
 * errors thrown while filling are caught in the two public fill functions and come back as error
 * text.
 */
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecoding.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tools/DataWriter/JsonDescription.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

// Reads a colour given as four bytes (red, green, blue, alpha); false when it is not.
bool ReadColorBytes(const Json& color, std::uint8_t (&rgba)[4])
{
    // Callers pass a null value for a colour that is absent, so a missing colour is refused here
    // as well.
    if (!color.is_array() || color.size() != 4)
        return false;
    for (std::size_t channel = 0; channel < 4; ++channel)
    {
        // The range is tested on the int before narrowing: 256 is refused instead of wrapping to
        // 0. An element that is not a number throws, and the public fill functions catch that.
        const int byte = color[channel].get<int>();
        if (byte < 0 || byte > 255)
            return false;
        rgba[channel] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

// Writes an object of the class made from the description by fill.
template <class T>
bool WriteDescribed(const Json& description, TypeTree& tree, Bytes& native, std::string& error,
                    bool (*fill)(const Json&, T&, std::string&))
{
    // The object is only a source for the tree and the bytes, so it is made unregistered and does
    // not outlive this call.
    Object* object = CreateObjectOfClass(T::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = std::string("the ") + T::GetClassStringStatic() + " class is not registered";
        return false;
    }
    // The engine's factory made the object, so the engine's own deleter must free it; the owner
    // does so on each return below.
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    T& texture = static_cast<T&>(*object);
    if (!fill(description, texture, error))
        return false;
    // The tree and the bytes are made with the same flags, after the fill, so that the tree
    // describes the layout the bytes really have.
    BuildTypeTree(texture, tree, kSerializeGameRelease);
    WriteObjectToBuffer(texture, native, kSerializeGameRelease);
    return true;
}

// Whether the engine's JPEG or PNG decoder reads the bytes, tried on a texture of its own.
bool DecodesAsImage(const std::vector<std::uint8_t>& bytes)
{
    Object* object = CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
        return false;
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    Texture2D& probe = static_cast<Texture2D&>(*object);
    std::unique_ptr<std::uint8_t[]> buffer;
    // The probe needs a definition before a decoder can write to it. JPEG is tried first and PNG
    // only when that gives 0; the caller's texture stays untouched either way.
    return probe.InitTexture(1, 1, kTexFormatARGB32, 0, 1) &&
           (DecodeJPEGImage(probe, bytes.data(), bytes.size(), false, buffer) != 0 ||
            DecodePNGImage(probe, bytes.data(), bytes.size(), false, buffer));
}

std::map<std::string, ImageGenerator>& ImageGenerators()
{
    // Built on first use, so a registration finds the map ready however early it runs.
    static std::map<std::string, ImageGenerator> generators;
    return generators;
}

using Kind = DescriptionValueKind;

// FillSolidImage lists the same four keys in its own check, so a key added here must be added
// there too.
constexpr DescriptionKey kSolidKeys[] = {
    {"width", Kind::kInteger, "texels across, 1 to 4096"},
    {"height", Kind::kInteger, "texels up, 1 to 4096"},
    {"format", Kind::kString, "\"Alpha8\", \"RGB24\" or \"ARGB32\" (ARGB32)"},
    {"color", Kind::kIntegers, "the colour as bytes [r, g, b, a]"},
};

// FillCubemapFromDescription accepts just these two keys; keep both lists in step.
constexpr DescriptionKey kFacesKeys[] = {
    {"size", Kind::kInteger, "each face's edge in texels, a power of two from 1 to 1024"},
    {"colors", Kind::kNumberLists, "six colours [r, g, b, a] as bytes, one a face: +X, -X, +Y, -Y, +Z, -Z"},
};

// The keys of an image: the file's, then those of the registered generators. The span the
// writer keeps is renewed at each registration.
std::vector<DescriptionKey>& ImageKeys()
{
    // LoadTextureFromDescription reads these three itself; generator keys are appended behind
    // them. An append can move the vector's storage, which would leave an earlier span pointing at
    // freed memory.
    static std::vector<DescriptionKey> keys = {
        {"file", Kind::kString, "a PNG or JPEG file, relative to the folder the writer runs in"},
        {"mipMaps", Kind::kBoolean, "whether the texture has a mip chain (false)"},
        {"compression", Kind::kInteger, "the loader's mode: 0 plain, 1 DXT, 2 DXT with dithering (0)"},
    };
    return keys;
}

// A key the description does not read is an error naming it.
bool OnlyKeys(const Json& description, std::initializer_list<const char*> keys, const char* what, std::string& error)
{
    // The value must be an object or null, since asking an array's iterator for a key throws. The
    // first unknown key in the description's order is the one reported.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return it.key() == key; }))
        {
            error = std::string(what) + " has no key \"" + it.key() + "\"";
            return false;
        }
    }
    return true;
}

// Fills a texture with one colour. Every value is checked before InitTexture, so a bad description
// leaves the texture as it was.
bool FillSolidImage(const Json& value, Texture2D& texture, std::string& error)
{
    if (!value.is_object())
    {
        error = "a solid image is a JSON object";
        return false;
    }
    if (!OnlyKeys(value, {"width", "height", "format", "color"}, "a solid image", error))
        return false;
    // A missing width or height becomes 0, which the size check below refuses, and a missing
    // colour becomes null, which ReadColorBytes refuses.
    const int width = value.value("width", 0);
    const int height = value.value("height", 0);
    const std::string formatName = value.value("format", std::string("ARGB32"));
    const Json color = value.value("color", Json());
    struct Format
    {
        const char* name;
        TextureFormat format;
        int bytes;
    };
    // Bytes in the order each format stores them, as indices into the colour (r, g, b, a).
    static const Format kFormats[] = {{"Alpha8", kTexFormatAlpha8, 1}, {"RGB24", kTexFormatRGB24, 3},
                                      {"ARGB32", kTexFormatARGB32, 4}};
    // Rows match kFormats by index. The colour [10, 20, 30, 40] is stored as 40 for Alpha8, as 10,
    // 20, 30 for RGB24 and as 40, 10, 20, 30 for ARGB32. The unused ends of the shorter rows are
    // not read, because the loop stops at the format's byte count.
    static const int kChannels[][4] = {{3}, {0, 1, 2}, {3, 0, 1, 2}};
    const auto found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                    [&](const Format& format) { return formatName == format.name; });
    if (found == std::end(kFormats))
    {
        error = "a solid image's \"format\" is Alpha8, RGB24 or ARGB32";
        return false;
    }
    if (width < 1 || width > 4096 || height < 1 || height > 4096)
    {
        error = "a solid image is 1 to 4096 texels wide and high";
        return false;
    }
    std::uint8_t rgba[4];
    if (!ReadColorBytes(color, rgba))
    {
        error = "a solid image's \"color\" is four bytes: red, green, blue, alpha";
        return false;
    }
    // One image without mip maps, so the pixel data is exactly width × height × bytes long, which
    // is what the loop below fills.
    if (!texture.InitTexture(width, height, found->format, 0, 1))
    {
        error = "the texture refused its definition";
        return false;
    }
    const int* channels = kChannels[found - std::begin(kFormats)];
    std::uint8_t* data = texture.GetRawImageData();
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // In ARGB32, byte 1 of texel 2 lands at 2 × 4 + 1 = 9 and takes the red value.
    for (std::size_t texel = 0; texel < texels; ++texel)
        for (int byte = 0; byte < found->bytes; ++byte)
            data[texel * static_cast<std::size_t>(found->bytes) + static_cast<std::size_t>(byte)] = rgba[channels[byte]];
    return true;
}

// Gives the public loader the signature that a compact object writer needs.
bool WriteDescribedTexture(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    return WriteDescribed<Texture2D>(description, tree, native, error, &LoadTextureFromDescription);
}

// The cube map's counterpart, with the same path through WriteDescribed.
bool WriteDescribedCubemap(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    return WriteDescribed<Cubemap>(description, tree, native, error, &FillCubemapFromDescription);
}
} // namespace

bool LoadTextureFromDescription(const Json& description, Texture2D& texture, std::string& error)
{
    try
    {
        // A generated image is made from its generator's key alone: another key beside it
        // would be left unread.
        if (description.is_object())
            for (const auto& [key, generator] : ImageGenerators())
                if (description.contains(key))
                {
                    // The generator's key may stand anywhere in the object, so the whole object is
                    // searched for a second key.
                    for (auto it = description.begin(); it != description.end(); ++it)
                        if (it.key() != key)
                        {
                            error = "\"" + key + "\" makes the image alone; \"" + it.key() + "\" is not read with it";
                            return false;
                        }
                    // The generator gets only the value under its key. What it throws as a JSON
                    // error is still caught below.
                    return generator(description[key], texture, error);
                }
        if (!description.is_object() || !description.contains("file"))
        {
            error = "an image description is a JSON object with a \"file\"";
            return false;
        }
        if (!OnlyKeys(description, {"file", "mipMaps", "compression"}, "an image", error))
            return false;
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
        // The iterators read the stream's buffer directly and leave its state flags alone, so a
        // stream that opened is still good here. A file that could not be opened has its fail bit
        // set and stops at this test.
        if (!file.good() && !file.eof())
        {
            error = "cannot read the image file " + path;
            return false;
        }
        // A file of zero length opens normally and is caught only here.
        if (bytes.empty())
        {
            error = "the image file " + path + " is missing or empty";
            return false;
        }
        // The engine's loader puts its error image in place of a file it cannot decode; the
        // writer refuses such a file instead.
        if (!DecodesAsImage(bytes))
        {
            error = "the image file " + path + " is no PNG or JPEG image the player decodes";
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
        // The flag is global state, so it is raised just for the loader's call and then put back
        // to the saved value.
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

bool FillCubemapFromDescription(const Json& description, Cubemap& cubemap, std::string& error)
{
    try
    {
        if (description.is_object() && !OnlyKeys(description, {"size", "colors"}, "a cube map's \"faces\"", error))
            return false;
        // A description that is not an object yields null and so fails the same test as a missing
        // list. The const reference keeps the temporary copy alive to the end of the block.
        const Json& colors = description.is_object() ? description.value("colors", Json()) : Json();
        if (!colors.is_array() || colors.size() != 6)
        {
            error = "a cube map's \"faces\" hold a \"size\" and six \"colors\"";
            return false;
        }
        const int size = description.value("size", 0);
        // InitTexture runs only for a size within the range, and its refusal gives the same
        // message. A missing size is 0 and fails first.
        if (size < 1 || size > 1024 || !cubemap.InitTexture(size, size, kTexFormatARGB32, 0, 6))
        {
            error = "the cube map's \"size\" is a power of two from 1 to 1024";
            return false;
        }
        // Faces lie one after another at four bytes a texel: with size 4 a face takes 64 bytes,
        // face 2 starts at byte 128 and all six take 384.
        const std::size_t faceBytes = static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
        std::uint8_t* data = cubemap.GetRawImageData();
        for (std::size_t face = 0; face < 6; ++face)
        {
            std::uint8_t rgba[4];
            // A bad colour can turn up after earlier faces were filled, so a caller must drop the
            // cube map on failure, as WriteDescribed does.
            if (!ReadColorBytes(colors[face], rgba))
            {
                error = "each face colour is four bytes: red, green, blue, alpha";
                return false;
            }
            // Stored alpha first, the order pixel reads and writes work in.
            const std::uint8_t bytes[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
            // Here texel is a byte offset that steps by one whole texel, not a texel index.
            for (std::size_t texel = 0; texel < faceBytes; texel += 4)
                std::copy(bytes, bytes + 4, data + face * faceBytes + texel);
        }
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

namespace
{
void RegisterImageWriter()
{
    // Runs again after each new generator, so that the key list handed over includes the key just
    // appended.
    RegisterCompactObjectWriter(Texture2D::kClassID, "image", &WriteDescribedTexture,
                                {"image", Kind::kObject,
                                 "a texture's image: a \"file\", or one generated under a generator's key",
                                 ImageKeys()});
}
} // namespace

void RegisterImageGenerator(const DescriptionKey& shape, ImageGenerator generator)
{
    // Must be asked before the assignment below, because the map's subscript creates the entry.
    // Registering a name again replaces its function without listing its key twice.
    const bool known = ImageGenerators().count(shape.name) != 0;
    ImageGenerators()[shape.name] = generator;
    if (!known)
        ImageKeys().push_back(shape);
    RegisterImageWriter();
}

void RegisterTextureDescription()
{
    RegisterImageGenerator({"solid", Kind::kObject, "an image of one colour", kSolidKeys}, &FillSolidImage);
    RegisterImageWriter();
    RegisterCompactObjectWriter(Cubemap::kClassID, "faces", &WriteDescribedCubemap,
                                {"faces", Kind::kObject, "a cube map of one colour a face (ARGB32, no mip maps)",
                                 kFacesKeys});
}
