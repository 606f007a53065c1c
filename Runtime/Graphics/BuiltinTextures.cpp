/*
 * Computes each texture on the CPU by calling a small generator function for every pixel, then
 * uploads it and records its instance ID. InitializeBuiltinTextures drives this: a creator fills
 * the texture, Bind or Remember registers it for clean-up, and some IDs also go to gWhiteTexture,
 * gLookupTextures or the default-texture table. The getters turn a stored ID back into an object
 * on each call, so no pointer is held between calls. CleanupBuiltinTextures destroys what was
 * registered and resets the same globals, after which initialization can run again. That shared
 * state is unlocked, so these calls must not overlap.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinDefaultTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GlobalTextureBindings.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureRect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
constexpr int kHiddenBuiltinFlags = 13;
// The quadratic attenuation of a light of range 1: lights scale distances to their range.
constexpr float kQuadraticAttenuation = 25.0f;

// Set by InitializeBuiltinTextures and cleared by CleanupBuiltinTextures, which lets the pair run
// repeatedly.
bool gInitialized = false;
std::int32_t gWhiteTexture = 0;
// Indices 0 and 1 hold the linear and radial falloffs, 2 the attenuation volume, 3 and 4 the
// ramps. An entry stays 0 when its texture could not be made.
std::int32_t gLookupTextures[5] = {};
// Every texture InitializeBuiltinTextures made, for CleanupBuiltinTextures.
std::vector<std::int32_t> gMadeTextures;

void Remember(const Texture& texture)
{
    // An ID instead of a pointer, so that clean-up can find out whether the object still exists.
    // The same texture may be added more than once, as happens when it is bound under two names.
    gMadeTextures.push_back(texture.GetInstanceID());
}

// Halves away from zero.
std::uint8_t RoundToByte(float value)
{
    // The clamp works on the long before narrowing, so 300 becomes 255 and not the 44 that
    // wrapping would give.
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

// Registers the texture for clean-up first, so it is destroyed later even when no binding function
// is installed and the name is never published.
void Bind(const char* name, Texture& texture)
{
    Remember(texture);
    if (GetGlobalTextureBindings().bindGlobalTexture != nullptr)
        GetGlobalTextureBindings().bindGlobalTexture(name, texture);
}

template <class T>
T* CreateHidden(int classID)
{
    // The cast is unchecked: classID has to be the class ID of T, which is why the callers pass
    // T's own kClassID.
    T* texture = static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
    texture->SetHideFlags(kHiddenBuiltinFlags);
    return texture;
}

void SetRGBA(std::uint8_t* pixel, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

void Clamp(Texture2D& texture)
{
    // The changed setting is handed on by ApplySettings; writing the field is only the first half.
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

void PointFilter(Texture2D& texture)
{
    texture.GetSettings().m_FilterMode = 0;
    texture.ApplySettings();
}

// Generators of the table, one per row.
void SpecularFalloff(Texture2D&, std::uint8_t* pixel, int x, int y, int w, int h)
{
    // The base runs from 0 to 1 across the columns and the exponent from 0.5 in the first row to
    // (128 + 1) × 0.5 = 64.5 in the last. Higher rows therefore fall off more sharply, while the
    // last column is 255 in every row. Width and height must be at least 2, or the divisions are
    // by zero.
    const float base = static_cast<float>(x) / static_cast<float>(w - 1);
    const float exponent = (static_cast<float>(y) / static_cast<float>(h - 1) * 128.0f + 1.0f) * 0.5f;
    pixel[0] = RoundToByte(255.0f * std::pow(base, exponent));
}

void Bump(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    // Read as 2 × c - 1, this is very nearly the vector (0, 0, 1), an undisturbed surface normal.
    SetRGBA(pixel, 127, 127, 255, 0);
}

void White(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    SetRGBA(pixel, 255, 255, 255, 255);
}

void Black(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    // Alpha is 0 as well, so a shader that reads alpha sees this texture as fully transparent.
    SetRGBA(pixel, 0, 0, 0, 0);
}

void Red(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    SetRGBA(pixel, 255, 0, 0, 0);
}

void Gray(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    // One step below the 128 of DefaultGray, so the two greys are not byte-for-byte
    // interchangeable.
    SetRGBA(pixel, 127, 127, 127, 127);
}

void GreyscaleRamp(Texture2D&, std::uint8_t* pixel, int x, int, int, int)
{
    // The column number is itself the value, which covers 0 to 255 exactly once at a width of 256;
    // a wider texture would wrap around.
    const auto value = static_cast<std::uint8_t>(x);
    SetRGBA(pixel, value, value, value, value);
}

void RainbowRG(Texture2D&, std::uint8_t* pixel, int x, int, int, int)
{
    // Splits the column into two base-32 digits: column 100 stores red 4 and green 3, since 3 × 32
    // + 4 = 100. At a width of 1024 both digits stay within 0 to 31.
    SetRGBA(pixel, static_cast<std::uint8_t>(x % 32), static_cast<std::uint8_t>(x / 32), 0, 0);
}

void RainbowBA(Texture2D&, std::uint8_t* pixel, int x, int, int, int)
{
    // The same digits as RainbowRG, placed in blue and alpha so that the two textures use separate
    // channels.
    SetRGBA(pixel, 0, 0, static_cast<std::uint8_t>(x % 32), static_cast<std::uint8_t>(x / 32));
}

void LinearFalloff(Texture2D&, std::uint8_t* pixel, int x, int, int w, int)
{
    // c runs from -1 in column 0 to just under 1, and squaring the root gives 1 - |c|. At width
    // 64, column 0 stores 0, column 32 stores 255 and column 63 stores 8. An even width keeps |c|
    // at most 1, so the square root never sees a negative number.
    const float c = static_cast<float>(x - w / 2) / static_cast<float>(w / 2);
    const float root = std::sqrt(1.0f - std::fabs(c));
    pixel[0] = RoundToByte(255.0f * root * root);
}

void RadialFalloff(Texture2D&, std::uint8_t* pixel, int x, int y, int w, int h)
{
    const float c = static_cast<float>(x - w / 2) / static_cast<float>(w / 2);
    const float d = static_cast<float>(y - h / 2) / static_cast<float>(h / 2);
    // One minus the squared distance from the centre. The min holds the corners, where the squared
    // distance exceeds 1, at 0. In a 64 × 64 texture, pixel (48, 32) has c = 0.5 and d = 0, giving
    // 255 × 0.75, stored as 191.
    pixel[0] = RoundToByte(255.0f * (1.0f - std::min(c * c + d * d, 1.0f)));
}

// The ramp truncates instead of rounding.
void Ramp0(Texture2D&, std::uint8_t* pixel, int x, int, int w, int)
{
    // Column 0 is forced to 0 where the formula would give 255. At width 64, column 1 stores 255 -
    // 4 = 251 and the values then fall to 0 in column 63, so both ends are 0.
    pixel[0] = x == 0 ? 0 : static_cast<std::uint8_t>(255 - static_cast<int>(static_cast<float>(x) /
                                                                                static_cast<float>(w - 1) * 255.0f));
}

void Ramp1(Texture2D&, std::uint8_t* pixel, int x, int, int, int)
{
    pixel[0] = x == 0 ? 0 : 255;
}

void DefaultGray(Texture2D&, std::uint8_t* pixel, int, int, int, int)
{
    SetRGBA(pixel, 128, 128, 128, 128);
}

void DefaultGrayCube(std::uint8_t* pixel, int, float, float)
{
    SetRGBA(pixel, 128, 128, 128, 128);
}

void DefaultGrayVolume(Texture3D&, std::uint8_t* pixel, int, int, int, int, int, int)
{
    SetRGBA(pixel, 128, 128, 128, 128);
}

// The direction through the texel corner, each component stored as 0.5 + 0.5 × value;
// halves round to even, and a negated component is 255 minus the positive one.
void NormalizeCube(std::uint8_t* pixel, int face, float s, float t)
{
    // Scales (s, t, 1) to unit length; a and b then encode the two in-face components and m the
    // component along the face's axis. At the centre of face 0, s and t are 0, so a and b are 128
    // (127.5 rounded to even), m is 255 and the pixel is (255, 127, 127).
    const float n = 1.0f / std::sqrt(s * s + t * t + 1.0f);
    const auto encode = [](float value) { return static_cast<int>(std::nearbyint((value * 0.5f + 0.5f) * 255.0f)); };
    const int a = encode(s * n);
    const int b = encode(t * n);
    const int m = encode(n);
    int rgb[3] = {};
    // m goes to red for faces 0 and 1, green for 2 and 3 and blue for the rest, negated on the odd
    // faces. Changing one sign turns or mirrors that face's directions against its neighbours.
    switch (face)
    {
    case 0: rgb[0] = m; rgb[1] = 255 - b; rgb[2] = 255 - a; break;
    case 1: rgb[0] = 255 - m; rgb[1] = 255 - b; rgb[2] = a; break;
    case 2: rgb[0] = a; rgb[1] = m; rgb[2] = b; break;
    case 3: rgb[0] = a; rgb[1] = 255 - m; rgb[2] = 255 - b; break;
    case 4: rgb[0] = a; rgb[1] = 255 - b; rgb[2] = m; break;
    default: rgb[0] = 255 - a; rgb[1] = 255 - b; rgb[2] = 255 - m; break;
    }
    // Writes three bytes, so the format needs at least three bytes per pixel.
    for (int i = 0; i < 3; ++i)
        pixel[i] = static_cast<std::uint8_t>(rgb[i]);
}

// Point light attenuation in a unit sphere, fading to 0 over its outer shell.
void Attenuation(Texture3D& texture, std::uint8_t* pixel, int x, int y, int z, int w, int h, int d)
{
    // Maps voxel centres to a range slightly inside -1 to 1: with size 64, index 0 gives -31.5 /
    // 33, about -0.955, and index 63 gives the opposite.
    const auto axis = [](int i, int size) {
        return (static_cast<float>(i) + 0.5f - static_cast<float>(size / 2)) / static_cast<float>(size / 2 + 1);
    };
    const float X = axis(x, w);
    const float Y = axis(y, h);
    const float Z = axis(z, d);
    const float q = X * X + Y * Y + Z * Z;
    float value = 1.0f / (1.0f + kQuadraticAttenuation * q);
    // q is the squared distance, so the fade starts at radius 0.8 and ends at 1. At q = 0.82 the
    // factor is 1 - 0.18 / 0.36 = 0.5.
    if (q >= 0.64f)
    {
        // The middle of an outer face has q of only about 0.91, so the distance test alone would
        // leave light there. With clamped sampling, that remainder would be repeated for every
        // position beyond the volume.
        const auto onEdge = [](int i, int size) { return i == 0 || i == 2 * (size / 2) - 1; };
        if (q > 1.0f || onEdge(x, w) || onEdge(y, h) || onEdge(z, d))
            value = 0.0f;
        else
            value *= 1.0f - (q - 0.64f) / 0.36f;
    }
    // The 16-bit value is written low byte first: 0.5 becomes 32768, stored as the bytes 0x00 and
    // 0x80. value lies between 0 and 1, so it cannot overflow the 16 bits.
    if (texture.GetTextureFormat() == kTexFormatAlpha16)
    {
        const auto stored = static_cast<std::uint16_t>(std::lround(value * 65535.0f));
        pixel[0] = static_cast<std::uint8_t>(stored & 0xff);
        pixel[1] = static_cast<std::uint8_t>(stored >> 8);
    }
    else
        pixel[0] = RoundToByte(value * 255.0f);
}

// A hidden texture of the class whose every pixel the generator fills, one level.
template <class TextureClass>
TextureClass* CreateFilledTexture(int width, int height, TextureFormat format, BuiltinPixelGenerator generator)
{
    TextureClass* texture = CreateHidden<TextureClass>(TextureClass::kClassID);
    // The object is already registered at this point, so a refused size or format has to destroy
    // it explicitly before returning null.
    if (!texture->InitTexture(width, height, format, 0, 1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    // One pointer runs through the whole image, which relies on rows following each other without
    // padding.
    std::uint8_t* pixel = texture->GetRawImageData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixel += bytesPerPixel)
            generator(*texture, pixel, x, y, width, height);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}
} // namespace

Texture2D* CreateBuiltinTexture2D(int width, int height, TextureFormat format, BuiltinPixelGenerator generator)
{
    return CreateFilledTexture<Texture2D>(width, height, format, generator);
}

TextureRect* CreateBuiltinTextureRect(int width, int height, TextureFormat format, BuiltinPixelGenerator generator)
{
    return CreateFilledTexture<TextureRect>(width, height, format, generator);
}

Cubemap* CreateBuiltinCubemap(int size, TextureFormat format, BuiltinCubeGenerator generator)
{
    Cubemap* texture = CreateHidden<Cubemap>(Cubemap::kClassID);
    if (!texture->InitTexture(size, size, format, 0, 6))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    std::uint8_t* pixel = texture->GetRawImageData();
    // The six faces lie one after another in the image data, so the pointer simply carries on from
    // one face to the next.
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, pixel += bytesPerPixel)
                generator(pixel, face, 2.0f * static_cast<float>(x) / static_cast<float>(size) - 1.0f,
                          2.0f * static_cast<float>(y) / static_cast<float>(size) - 1.0f);
    texture->UpdateImageDataDontTouchMipmap();
    Clamp(*texture);
    return texture;
}

Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, TextureFormat format,
                                  BuiltinVolumeGenerator generator)
{
    Texture3D* texture = CreateHidden<Texture3D>(Texture3D::kClassID);
    // The depth is passed as the image count, which makes the slices consecutive images in the
    // pixel data.
    if (!texture->InitTexture(width, height, format, 0, depth))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    std::uint8_t* pixel = texture->GetRawImageData();
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, pixel += bytesPerPixel)
                generator(*texture, pixel, x, y, z, width, height, depth);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

void InitializeBuiltinTextures()
{
    if (gInitialized)
        return;
    // Set before anything is created, so a texture that fails is not retried by a later call until
    // CleanupBuiltinTextures has run.
    gInitialized = true;

    if (gGraphicsCaps.hasCubeMap)
    {
        if (Cubemap* cube = CreateBuiltinCubemap(256, kTexFormatRGB24, NormalizeCube))
        {
            Bind("_CubeNormalize", *cube);
            if (GetGlobalTextureBindings().setGlobalTexGen != nullptr)
                GetGlobalTextureBindings().setGlobalTexGen("_CubeNormalize", 5);
        }
    }
    if (Texture2D* falloff = CreateBuiltinTexture2D(128, 64, kTexFormatAlpha8, SpecularFalloff))
    {
        // Without clamping, filtering at the right edge would blend the full-strength last column
        // with the zero in the first.
        Clamp(*falloff);
        Bind("_SpecFalloff", *falloff);
    }
    if (Texture2D* bump = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, Bump))
        Bind("bump", *bump);
    if (Texture2D* white = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, White))
    {
        Bind("white", *white);
        gWhiteTexture = white->GetInstanceID();
    }
    if (Texture2D* black = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, Black))
    {
        Bind("black", *black);
        // The same object under a second name, so no further memory is used, but its ID now
        // appears twice in gMadeTextures.
        Bind("lightmap", *black);
        if (GetGlobalTextureBindings().markLightmapEnvironment != nullptr)
            GetGlobalTextureBindings().markLightmapEnvironment("lightmap");
    }
    if (Texture2D* red = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, Red))
        Bind("red", *red);
    if (Texture2D* gray = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, Gray))
    {
        Bind("gray", *gray);
        Bind("grey", *gray);
    }
    if (Texture2D* ramp = CreateBuiltinTexture2D(256, 2, kTexFormatRGBA32, GreyscaleRamp))
    {
        Clamp(*ramp);
        Bind("greyscaleRamp", *ramp);
        Bind("grayscaleRamp", *ramp);
    }
    if (Texture2D* rainbow = CreateBuiltinTexture2D(1024, 1, kTexFormatRGBA32, RainbowRG))
    {
        // Blending neighbours would break the digits: between columns 31 and 32, stored as (31, 0)
        // and (0, 1), an average stands for neither.
        PointFilter(*rainbow);
        Bind("RainbowRG", *rainbow);
    }
    if (Texture2D* rainbow = CreateBuiltinTexture2D(1024, 1, kTexFormatRGBA32, RainbowBA))
    {
        PointFilter(*rainbow);
        Bind("RainbowBA", *rainbow);
    }

    // Skips a texture that could not be made and leaves its index at 0; the remaining lookups are
    // still created.
    const auto lookup = [](int index, Texture2D* texture) {
        if (texture == nullptr)
            return;
        Clamp(*texture);
        Remember(*texture);
        gLookupTextures[index] = texture->GetInstanceID();
    };
    lookup(0, CreateBuiltinTexture2D(64, 16, kTexFormatAlpha8, LinearFalloff));
    lookup(1, CreateBuiltinTexture2D(64, 64, kTexFormatAlpha8, RadialFalloff));
    if (gGraphicsCaps.has3DTexture)
    {
        // With fragment programs the volume has 64³ voxels of two bytes, 512 KB; otherwise 32³ of
        // one byte, 32 KB. Attenuation reads the format back from the texture to decide how many
        // bytes to write.
        const bool precise = gGraphicsCaps.hasFragmentPrograms;
        const int size = precise ? 64 : 32;
        if (Texture3D* volume =
                CreateBuiltinTexture3D(size, size, size, precise ? kTexFormatAlpha16 : kTexFormatAlpha8, Attenuation))
        {
            Clamp(*volume);
            Remember(*volume);
            gLookupTextures[2] = volume->GetInstanceID();
        }
    }
    lookup(3, CreateBuiltinTexture2D(64, 8, kTexFormatAlpha8, Ramp0));
    lookup(4, CreateBuiltinTexture2D(64, 8, kTexFormatAlpha8, Ramp1));
    // Goes through the getter because the lambda keeps no pointer; the result is null if the
    // radial texture failed.
    if (Texture2D* radial = GetBuiltinLookupTexture(1))
        Bind("_2DFalloff", *radial);

    if (Texture2D* defaultTexture = CreateBuiltinTexture2D(16, 16, kTexFormatRGBA32, DefaultGray))
    {
        Remember(*defaultTexture);
        // Dimensions 2 and 6 share one object. Dimensions 0 and 1 are never set here, and an
        // unsupported dimension keeps the ID 0.
        SetBuiltinDefaultTexture(2, defaultTexture->GetInstanceID());
        SetBuiltinDefaultTexture(6, defaultTexture->GetInstanceID());
    }
    if (gGraphicsCaps.has3DTexture)
        if (Texture3D* volume = CreateBuiltinTexture3D(1, 1, 1, kTexFormatRGBA32, DefaultGrayVolume))
        {
            Remember(*volume);
            SetBuiltinDefaultTexture(3, volume->GetInstanceID());
        }
    if (gGraphicsCaps.hasCubeMap)
        if (Cubemap* cube = CreateBuiltinCubemap(1, kTexFormatRGBA32, DefaultGrayCube))
        {
            Remember(*cube);
            SetBuiltinDefaultTexture(4, cube->GetInstanceID());
        }
    if (gGraphicsCaps.hasTextureRect)
        if (TextureRect* rect = CreateBuiltinTextureRect(2, 2, kTexFormatRGBA32, DefaultGray))
        {
            Remember(*rect);
            SetBuiltinDefaultTexture(5, rect->GetInstanceID());
        }
}

void CleanupBuiltinTextures()
{
    // An ID whose object is already gone, either destroyed elsewhere or listed twice and handled
    // earlier in this loop, yields null and is skipped.
    for (std::int32_t instanceID : gMadeTextures)
        if (Object* texture = dynamic_instanceID_cast<Texture>(instanceID))
            DestroySingleObject(texture);
    gMadeTextures.clear();
    gWhiteTexture = 0;
    std::fill(std::begin(gLookupTextures), std::end(gLookupTextures), 0);
    // Covers exactly the dimensions that InitializeBuiltinTextures may set; a newly added one must
    // lie in this range or its stale ID would remain.
    for (int dimension = 2; dimension <= 6; ++dimension)
        SetBuiltinDefaultTexture(dimension, 0);
    gInitialized = false;
}

Texture2D* GetWhiteTexture()
{
    return dynamic_instanceID_cast<Texture2D>(gWhiteTexture);
}

Texture2D* GetBuiltinLookupTexture(int index)
{
    if (index < 0 || index >= 5)
        return nullptr;
    // Index 2 returns the attenuation volume through its Texture2D base.
    return dynamic_instanceID_cast<Texture2D>(gLookupTextures[index]);
}

Texture3D* GetBuiltinAttenuationVolume()
{
    return dynamic_instanceID_cast<Texture3D>(gLookupTextures[2]);
}

Texture2D* GetBuiltinRampTexture(int index)
{
    if (index < 0 || index >= 2)
        return nullptr;
    // The ramps start at lookup index 3, so the order of the lookup calls during initialization
    // must match this offset.
    return GetBuiltinLookupTexture(3 + index);
}
