/*
 * Turns pixel data in the engine's texture formats into GL uploads and reads the framebuffer back
 * into images. A format table maps each format to GL enums and to a fallback; PlanUpload picks the
 * format to send for 2D and cube textures, LevelPreparer converts, decodes or scales a level into
 * scratch memory, and SendLevel issues the GL call. Two formats therefore run side by side: the
 * stored one, which decides how far the data pointer moves, and the upload one, which decides what
 * GL is told. Uploads bind the texture on unit 0 and reset the unpack state before sending
 * anything.
 */
#include "Runtime/GfxDevice/opengl/TexturesGL.h"

#include "Runtime/GfxDevice/DeviceImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageBlitter.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/RenderTextureGL.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// Indexed by texture format 0 to 12; rows whose internal format is 0 do not exist.
const GLTextureFormat kFormatTable[13] = {
    {0, 0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, kTexFormatAlpha8, 0},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kTexFormatRGBA32, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, kTexFormatRGB24, 0},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, kTexFormatRGBA32, 0},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, kTexFormatRGBA32, 0},
    {0, 0, 0, 0, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kTexFormatRGBA32, 0},
    {GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, kTexFormatRGB24, 0},
    {GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT, kTexFormatAlpha16, 0},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, kTexFormatDXT1, 8},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, kTexFormatDXT3, 16},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kTexFormatDXT5, 16},
};

// Passed to ErrorStringAtLine with the wrong-dimension message. It is a fixed value and does not
// follow edits to this file.
const int kIncorrectDimensionLine = 95;

// The range test relies on the three DXT formats having consecutive values, as their neighbouring
// rows in the table do.
bool IsDXT(TextureFormat format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Next mip edge, rounded down but never below 1: 5 gives 2, then 1, then 1 again. A chain that is
// not square keeps its short edge at 1 while the long one shrinks.
int Half(int size)
{
    return std::max(size / 2, 1);
}

void ReportUnsupportedFormat(TextureFormat format)
{
    ErrorString(FormatString("Unsupported texture format %d", static_cast<int>(format)));
}

// Binds the texture on unit 0 without keeping the unit's record, with tight unpacking.
void BindForUpload(GfxDeviceGL& device, int textureID, int dimension)
{
    // Binding comes first because the upload calls that follow act on whatever texture is bound to
    // the target.
    device.SetTexture(0, textureID, dimension, false);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Level rows follow each other without padding. Under GL's default alignment of 4, an RGB24
    // level 3 pixels wide would be read with 12 bytes a row instead of 9, shearing the image.
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Memory that grows to the largest count asked for and is reused. Its contents start
// undefined: every use writes all it reads, and zero-filling a level-sized buffer would
// cost about as much as converting the level.
template <typename T>
class ScratchBuffer
{
public:
    // The pointer holds until a larger count is asked for. Growing frees the old block without
    // carrying its contents over, so a caller must be done with the earlier result by then.
    T* Get(size_t count)
    {
        if (count > m_Capacity)
        {
            m_Data.reset(new T[count]);
            m_Capacity = count;
        }
        return m_Data.get();
    }

private:
    std::unique_ptr<T[]> m_Data;
    size_t m_Capacity = 0;
};

// A level converted into another format or decoded; the buffers grow to the largest
// level asked for and are reused for every level of one upload.
class LevelPreparer
{
public:
    // With decode set, the upload format has to be RGBA32, because the decoder's 32-bit texels are
    // sent without a further conversion; PlanUpload pairs the two that way.
    LevelPreparer(TextureFormat stored, TextureFormat upload, bool decode)
        : m_Stored(stored), m_Upload(upload), m_Decode(decode)
    {
    }

    // The level's pixels in the upload format, or null when they cannot be made.
    const std::uint8_t* Prepare(const std::uint8_t* level, int width, int height)
    {
        // Decoding is tested first, since the blit works on plain pixels and cannot read DXT
        // blocks.
        if (m_Decode)
            return Decode(level, width, height);
        // No copy is made here: the result is the caller's own memory. Compressed levels the board
        // accepts pass through this way too.
        if (m_Upload == m_Stored)
            return level;
        return Blit(m_Converted, level, m_Stored, width, height, width, height, kBlitCopy);
    }

    // The prepared level scaled to the upload size by nearest-neighbour sampling.
    const std::uint8_t* Scale(const std::uint8_t* level, int width, int height, int toWidth, int toHeight)
    {
        // The input is a result of Prepare and may live in m_Converted or m_Decoded, so the scaled
        // pixels go into a buffer of their own; sharing one would overwrite the source during the
        // blit.
        return Blit(m_Scaled, level, m_Upload, width, height, toWidth, toHeight, kBlitScaleNearest);
    }

private:
    // Blits a width x height level in the `from` format into `scratch` as a toWidth x
    // toHeight level in the upload format.
    std::uint8_t* Blit(ScratchBuffer<std::uint8_t>& scratch, const std::uint8_t* level, TextureFormat from, int width,
                       int height, int toWidth, int toHeight, int blitType)
    {
        // Both surfaces use tightly packed rows, so each pitch is simply the width times the bytes
        // per pixel of that side's format.
        const int fromBytes = GetBytesFromTextureFormat(from);
        const int toBytes = GetBytesFromTextureFormat(m_Upload);
        std::uint8_t* blitted =
            scratch.Get(static_cast<size_t>(toWidth) * static_cast<size_t>(toHeight) * static_cast<size_t>(toBytes));
        const PixelLayout fromLayout = GetTextureFormatPixelLayout(from);
        const PixelLayout toLayout = GetTextureFormatPixelLayout(m_Upload);
        BlitSurface source, destination;
        // Init takes a non-const pointer for either role; the cast is for the surface used as the
        // blit's source.
        source.Init(width, height, width * fromBytes, fromLayout, const_cast<std::uint8_t*>(level));
        destination.Init(toWidth, toHeight, toWidth * toBytes, toLayout, blitted);
        BlitImage(destination, source, blitType);
        return blitted;
    }

    // The decoder writes whole 4 × 4 blocks, so the scratch holds whole blocks; the rows
    // of a level narrower than its blocks are then moved together.
    const std::uint8_t* Decode(const std::uint8_t* level, int width, int height)
    {
        const DXTDecodeFunction decode = GetDeviceImageServices().decodeDXT;
        if (decode == nullptr)
            return nullptr;
        // Rounded up to whole blocks: a width of 5 becomes 8, and the 2 x 2 and 1 x 1 levels at
        // the end of a chain become 4 x 4.
        const int paddedWidth = (width + 3) / 4 * 4;
        const int paddedHeight = (height + 3) / 4 * 4;
        std::uint32_t* decoded = m_Decoded.Get(static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight));
        decode(m_Stored, width, height, level, paddedWidth, decoded);
        // For a level 5 wide, row 1 moves from texel 8 to texel 5. The ranges 8 to 12 and 5 to 9
        // overlap, hence memmove, and going from low to high rows never overwrites a row still to
        // be moved. Row 0 is already in place.
        if (paddedWidth != width)
            for (int row = 1; row < height; ++row)
                std::memmove(decoded + static_cast<size_t>(row) * width, decoded + static_cast<size_t>(row) * paddedWidth,
                             static_cast<size_t>(width) * 4);
        return reinterpret_cast<const std::uint8_t*>(decoded);
    }

    TextureFormat m_Stored;
    TextureFormat m_Upload;
    bool m_Decode;
    // One 32-bit element per decoded texel, so counts asked of this buffer are texels, while the
    // two below count bytes.
    ScratchBuffer<std::uint32_t> m_Decoded;
    ScratchBuffer<std::uint8_t> m_Converted;
    ScratchBuffer<std::uint8_t> m_Scaled;
};

// Specifies or replaces one level of the bound target.
void SendLevel(GLenum target, int level, const GLTextureFormat& row, int width, int height,
               const std::uint8_t* pixels, bool respecify)
{
    // A block size marks a compressed row. Such rows have no pixel format or type, so they must go
    // through the compressed entry points with an explicit byte count.
    if (row.blockBytes != 0)
    {
        // The table gives each compressed row itself as its fallback, which lets the size be found
        // from the row alone. Changing those fallbacks would break this size.
        const GLsizei bytes = static_cast<GLsizei>(GLTextureLevelBytes(row.fallback, width, height));
        if (respecify)
            gGL.glCompressedTexImage2DARB(target, level, row.internalFormat, width, height, 0, bytes, pixels);
        else
            gGL.glCompressedTexSubImage2DARB(target, level, 0, 0, width, height, row.internalFormat, bytes, pixels);
        return;
    }
    // Respecifying allocates the level anew; the other branch overwrites a level that must already
    // exist with this size.
    if (respecify)
        gGL.glTexImage2D(target, level, static_cast<GLint>(row.internalFormat), width, height, 0, row.pixelFormat,
                         row.pixelType, pixels);
    else
        gGL.glTexSubImage2D(target, level, 0, 0, width, height, row.pixelFormat, row.pixelType, pixels);
}

// The format a level is sent in and whether DXT data is decoded first.
struct UploadPlan
{
    TextureFormat format;
    bool decode;
};

// Fills the plan and returns true, or reports the format and returns false with nothing for the
// caller to send. It refuses formats without a row and DXT data that neither the board nor a
// decoder can handle.
bool PlanUpload(TextureFormat format, UploadPlan& plan)
{
    const GLTextureFormat* row = GetGLTextureFormat(format);
    if (row == nullptr)
    {
        ReportUnsupportedFormat(format);
        return false;
    }
    // DXT is decoded only where the board lacks S3TC; otherwise the blocks are sent as they are.
    plan.decode = IsDXT(format) && !gGraphicsCaps.hasS3TC;
    if (plan.decode && GetDeviceImageServices().decodeDXT == nullptr)
    {
        ReportUnsupportedFormat(format);
        return false;
    }
    // Without packed pixel types, 5_6_5 data goes out as RGBA32, while RGB24, Alpha8 and DXT rows
    // name themselves as fallback and stay unchanged. Whichever format is chosen has a table row,
    // so callers look it up without a null test.
    plan.format = plan.decode ? kTexFormatRGBA32 : gGraphicsCaps.hasPackedPixelFormats ? format : row->fallback;
    return true;
}
} // namespace

const GLTextureFormat* GetGLTextureFormat(TextureFormat format)
{
    // The range test must come first, because it guards the table access after it.
    if (format >= std::size(kFormatTable) || kFormatTable[format].internalFormat == 0)
        return nullptr;
    return &kFormatTable[format];
}

std::int64_t GLTextureLevelBytes(TextureFormat format, int width, int height)
{
    const GLTextureFormat* row = GetGLTextureFormat(format);
    if (row == nullptr || width <= 0 || height <= 0)
        return 0;
    // Partial blocks count as whole ones: a 5 x 3 DXT1 level is 2 x 1 blocks of 8 bytes, 16 in
    // all, and a 1 x 1 DXT5 level still takes 16.
    if (row->blockBytes != 0)
        return static_cast<std::int64_t>((width + 3) / 4) * ((height + 3) / 4) * row->blockBytes;
    // Widening before the multiplication keeps large levels from overflowing int.
    return static_cast<std::int64_t>(width) * height * GetBytesFromTextureFormat(format);
}

// Works in three stages: skip the levels below baseMipLevel, drop or shrink further until the
// texture fits the limits, then send what is left. The stored size and the upload size are tracked
// separately, because they part once no smaller stored level remains.
void UploadTexture2DGL(GfxDeviceGL& device, int textureID, int dimension, const std::uint8_t* data, int width,
                       int height, TextureFormat format, int mipCount, bool respecify, int baseMipLevel)
{
    if (dimension != kTexDim2D)
    {
        ErrorStringAtLine("Incorrect texture dimension!", kIncorrectDimensionLine);
        return;
    }
    UploadPlan plan;
    // PlanUpload is last in the chain, so empty input returns quietly without a format report, and
    // plan is filled whenever execution gets past this test.
    if (data == nullptr || width <= 0 || height <= 0 || mipCount <= 0 || !PlanUpload(format, plan))
        return;
    const GLTextureFormat& row = *GetGLTextureFormat(plan.format);
    const bool compressed = row.blockBytes != 0;
    const GraphicsCaps& caps = gGraphicsCaps;

    // Compressed levels start at a level whose blocks are whole.
    if (compressed)
    {
        // Takes the highest level up to baseMipLevel whose edges are both at least 4. For 16 x 16
        // and a request of 3, levels 1 (8 x 8) and 2 (4 x 4) qualify and 3 (2 x 2) does not, so it
        // starts at 2.
        int level = 0;
        for (int candidate = 1; candidate <= baseMipLevel; ++candidate)
            if ((width >> candidate) >= 4 && (height >> candidate) >= 4)
                level = candidate;
        baseMipLevel = level;
    }

    const int maxLevel = mipCount - 1;
    // A negative request starts at level 0, and one past the chain at the last level, so at least
    // one level is sent.
    int base = std::clamp(baseMipLevel, 0, maxLevel);
    int dataWidth = width, dataHeight = height;
    for (int level = 0; level < base; ++level)
    {
        // Offsets follow the stored format, whatever is uploaded. Skipping level 0 of a 64 x 64
        // RGB24 texture moves the pointer 12288 bytes, to the 32 x 32 level.
        data += GLTextureLevelBytes(format, dataWidth, dataHeight);
        dataWidth = Half(dataWidth);
        dataHeight = Half(dataHeight);
    }

    // Fit to the board's largest texture and to what video memory has free, in KB.
    int uploadWidth = dataWidth, uploadHeight = dataHeight;
    // Measured in the upload format, since that is what takes up video memory: decoded DXT counts
    // at its RGBA32 size.
    std::int64_t sizeKB = GLTextureLevelBytes(plan.format, dataWidth, dataHeight);
    // The smaller levels add 1/4 + 1/16 + ... of the first, which approaches one third.
    if (mipCount > 1)
        sizeKB += sizeKB / 3;
    sizeKB /= 1024;
    const std::int64_t freeKB = static_cast<std::int64_t>(caps.videoMemoryMB * 1024.0f) -
                                (static_cast<std::int64_t>(device.renderTextureBytes) + device.screenSurface.bytes) /
                                    1024;
    // A texture may take 40 percent of what is free, and at least 1 KB even when the free figure
    // is negative. With 65536 KB free the budget is 26214 KB: a mipmapped 4096 x 4096 RGBA32
    // texture, 87381 KB, is halved once to 21845 KB and then fits.
    const std::int64_t budgetKB = static_cast<std::int64_t>(std::max(static_cast<double>(freeKB) * 0.4, 1.0));
    // Shrinking ends when neither edge exceeds 4, so the loop terminates even if the budget can
    // never be met.
    while ((uploadWidth > caps.maxTextureSize || uploadHeight > caps.maxTextureSize || sizeKB > budgetKB) &&
           (uploadWidth > 4 || uploadHeight > 4))
    {
        // While smaller stored levels remain, the next one becomes the source and both sizes
        // shrink together. On the last level the source stays and only the upload size shrinks,
        // which is what later calls for scaling.
        if (base < maxLevel)
        {
            data += GLTextureLevelBytes(format, dataWidth, dataHeight);
            dataWidth = Half(dataWidth);
            dataHeight = Half(dataHeight);
            ++base;
        }
        uploadWidth = Half(uploadWidth);
        uploadHeight = Half(uploadHeight);
        // Halving both edges quarters the pixels, so the estimate is adjusted rather than
        // recomputed.
        sizeKB /= 4;
    }

    // Binding makes the name a texture, so this is asked first.
    if (!device.IsTexture(textureID))
        respecify = true;
    BindForUpload(device, textureID, kTexDim2D);
    LevelPreparer preparer(format, plan.format, plan.decode);
    // GL levels count from 0 whatever was skipped: with five stored levels and base 2, stored
    // levels 2, 3 and 4 become GL levels 0, 1 and 2.
    for (int level = base, glLevel = 0; level <= maxLevel; ++level, ++glLevel)
    {
        const std::uint8_t* pixels = preparer.Prepare(data, dataWidth, dataHeight);
        if (pixels == nullptr)
            return;
        // A level smaller than a block in either direction is specified anew instead of updated in
        // place. The flag stays set for the rest of the chain, whose levels are smaller still.
        if (compressed && (uploadWidth < 4 || uploadHeight < 4))
            respecify = true;
        // The sizes differ only when shrinking went on past the last stored level, so at most one
        // level per upload is scaled.
        if (!compressed && (uploadWidth != dataWidth || uploadHeight != dataHeight))
            pixels = preparer.Scale(pixels, dataWidth, dataHeight, uploadWidth, uploadHeight);
        SendLevel(GL_TEXTURE_2D, glLevel, row, uploadWidth, uploadHeight, pixels, respecify);
        // The step uses the stored format and size, not those of the converted or scaled pixels.
        data += GLTextureLevelBytes(format, dataWidth, dataHeight);
        dataWidth = Half(dataWidth);
        dataHeight = Half(dataHeight);
        uploadWidth = Half(uploadWidth);
        uploadHeight = Half(uploadHeight);
    }
}

// Replaces a rectangle of an existing level. mipLevel is a GL level, so after an upload that
// skipped levels it counts from the first one kept. The rectangle is passed to GL unchecked and
// must lie within that level.
void UploadTextureSubData2DGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int mipLevel, int x,
                              int y, int width, int height, TextureFormat format)
{
    const GLTextureFormat* stored = GetGLTextureFormat(format);
    if (stored == nullptr || IsDXT(format))
    {
        ReportUnsupportedFormat(format);
        return;
    }
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    // The same choice PlanUpload makes for uncompressed formats, so the patch is converted just as
    // the texture was.
    const TextureFormat uploadFormat = gGraphicsCaps.hasPackedPixelFormats ? format : stored->fallback;
    const GLTextureFormat& row = *GetGLTextureFormat(uploadFormat);
    BindForUpload(device, textureID, kTexDim2D);
    LevelPreparer preparer(format, uploadFormat, false);
    const std::uint8_t* pixels = preparer.Prepare(data, width, height);
    gGL.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.pixelFormat, row.pixelType, pixels);
}

// Faces start faceDataSize bytes apart, and each holds its own mip chain packed from the largest
// level down. Unlike the 2D path, no levels are skipped and nothing is scaled to fit the board.
void UploadTextureCubeGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int faceDataSize, int size,
                         TextureFormat format, int mipCount)
{
    UploadPlan plan;
    if (data == nullptr || size <= 0 || mipCount <= 0 || faceDataSize < 0 || !PlanUpload(format, plan))
        return;
    const GLTextureFormat& row = *GetGLTextureFormat(plan.format);
    BindForUpload(device, textureID, kTexDimCube);
    LevelPreparer preparer(format, plan.format, plan.decode);
    for (int face = 0; face < 6; ++face)
    {
        // For a 4 x 4 RGBA32 cube with three levels, a face takes 64 + 16 + 4 = 84 bytes, so with
        // that faceDataSize face 2 starts at byte 168.
        const std::uint8_t* level = data + static_cast<std::ptrdiff_t>(face) * faceDataSize;
        int edge = size;
        for (int mip = 0; mip < mipCount; ++mip)
        {
            const std::uint8_t* pixels = preparer.Prepare(level, edge, edge);
            if (pixels == nullptr)
                return;
            // GL numbers the six face targets consecutively from positive X, so the data must hold
            // the faces in the order +X, -X, +Y, -Y, +Z, -Z.
            SendLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, mip, row, edge, edge, pixels, true);
            level += GLTextureLevelBytes(format, edge, edge);
            edge = Half(edge);
        }
    }
}

void UploadTexture3DGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int width, int height,
                       int depth, TextureFormat format, int mipCount)
{
    const GLTextureFormat* row = GetGLTextureFormat(format);
    if (row == nullptr || row->blockBytes != 0)
    {
        ReportUnsupportedFormat(format);
        return;
    }
    // glTexImage3D is null where the driver lacks volume textures; the call then does nothing.
    if (data == nullptr || width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 ||
        gGL.glTexImage3D == nullptr)
        return;
    BindForUpload(device, textureID, kTexDim3D);
    const std::int64_t sliceBytes = GLTextureLevelBytes(format, width, height);
    // Without mip chains the slices already lie back to back, as GL expects them, and can be sent
    // without gathering.
    if (mipCount == 1)
    {
        gGL.glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(row->internalFormat), width, height, depth, 0,
                         row->pixelFormat, row->pixelType, data);
        return;
    }
    // The slices are stored one after another, each with its own mip chain down to 1 × 1:
    // level 0 of the volume is gathered from the start of every chain, and only level 0
    // is sent (the driver makes no levels of its own).
    std::int64_t chainBytes = 0;
    // The chain length depends on the size alone, not on mipCount. A 4 x 4 Alpha8 slice takes 16 +
    // 4 + 1 = 21 bytes, so slice 2 starts at byte 42.
    for (int w = width, h = height;; w = Half(w), h = Half(h))
    {
        chainBytes += GLTextureLevelBytes(format, w, h);
        if (w == 1 && h == 1)
            break;
    }
    std::vector<std::uint8_t> volume(static_cast<size_t>(sliceBytes) * static_cast<size_t>(depth));
    for (int slice = 0; slice < depth; ++slice)
        std::memcpy(&volume[static_cast<size_t>(slice) * static_cast<size_t>(sliceBytes)], data + slice * chainBytes,
                    static_cast<size_t>(sliceBytes));
    // Limits the texture to level 0. Otherwise a mipmapping filter would find the other levels
    // missing, and GL would treat the texture as incomplete.
    gGL.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    gGL.glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(row->internalFormat), width, height, depth, 0,
                     row->pixelFormat, row->pixelType, volume.data());
}

// Sends a single level, as rectangle textures have no mipmaps, and always specifies it anew.
void UploadTextureRectGL(GfxDeviceGL& device, int textureID, const std::uint8_t* data, int width, int height,
                         TextureFormat format)
{
    const GLTextureFormat* row = GetGLTextureFormat(format);
    if (row == nullptr || row->blockBytes != 0)
    {
        ReportUnsupportedFormat(format);
        return;
    }
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    BindForUpload(device, textureID, kTexDimRect);
    gGL.glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, static_cast<GLint>(row->internalFormat), width, height, 0,
                     row->pixelFormat, row->pixelType, data);
}

// Reads from the current framebuffer into the image at destX, destY, and returns false when
// nothing was read: no view function, an unlisted format, no memory, or a rectangle wholly outside
// the image.
bool ReadbackImageGL(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const ImageViewFunction viewOf = GetDeviceImageServices().view;
    if (viewOf == nullptr)
        return false;
    const DeviceImageView view = viewOf(image);
    // The format's table row is used further down without a null test, so a format added here
    // needs a row there.
    if (view.format != kTexFormatAlpha8 && view.format != kTexFormatRGB24 && view.format != kTexFormatARGB32)
        return false;
    if (view.data == nullptr)
        return false;
    // Only the part of the rectangle that lands inside the image is read.
    if (destX < 0)
    {
        // Moves the source along with the destination: left 10, width 20 and destX -3 become left
        // 13, width 17 and destX 0.
        left -= destX;
        width += destX;
        destX = 0;
    }
    if (destY < 0)
    {
        bottom -= destY;
        height += destY;
        destY = 0;
    }
    // Must follow the adjustment above, as it relies on destX and destY no longer being negative.
    width = std::min(width, view.width - destX);
    height = std::min(height, view.height - destY);
    if (width <= 0 || height <= 0)
        return false;
    const GLTextureFormat& row = *GetGLTextureFormat(view.format);
    const int bytesPerPixel = GetBytesFromTextureFormat(view.format);
    // Rows as long as the rectangle are read tightly packed, which keeps Mesa on its
    // fast path; a narrower rectangle needs the image's row length.
    const int rowLength = view.rowBytes / bytesPerPixel;
    const bool tight = rowLength == width && view.rowBytes % bytesPerPixel == 0;
    if (!tight)
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    // With the default alignment of 4, RGB24 rows of 15 bytes would be written 16 apart.
    gGL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::uint8_t* destination = view.data + static_cast<std::ptrdiff_t>(destY) * view.rowBytes +
                                static_cast<std::ptrdiff_t>(destX) * bytesPerPixel;
    // glReadPixels delivers the bottom row first, so row destY of the image receives the
    // rectangle's lowest line.
    gGL.glReadPixels(left, bottom, width, height, row.pixelFormat, row.pixelType, destination);
    // The row length is context state that outlives this call, and the tight path relies on
    // finding it 0.
    if (!tight)
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

// Copies the framebuffer rectangle at x, y to the origin of the handle's texture. That texture
// must be a rectangle texture whose level 0 is already allocated and at least this large.
void GrabIntoRenderTextureGL(GfxDeviceGL& device, RenderTextureHandle handle, int x, int y, int width, int height)
{
    if (handle == nullptr)
        return;
    device.SetTexture(0, handle->textureId, kTexDimRect, false);
    gGL.glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, x, y, width, height);
}
