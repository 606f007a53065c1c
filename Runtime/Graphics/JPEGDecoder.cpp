#include "Runtime/Graphics/ImageDecoder.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>


namespace
{
// The standard error manager, followed directly by the decode's recovery point.
struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf recoveryPoint;
};

void JpegSilentOutput(j_common_ptr)
{
}

void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->recoveryPoint, 1);
}

// A source manager over a memory block, followed by the two bytes of the end-of-image
// marker offered when the data runs out.
struct JpegMemorySource
{
    jpeg_source_mgr pub;
    JOCTET fakeEndMarker[2];
};

void JpegInitSource(j_decompress_ptr)
{
}

void JpegTermSource(j_decompress_ptr)
{
}

// The data ran out: offer an end-of-image marker so a truncated file decodes as far as
// it goes instead of failing.
boolean JpegFillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegMemorySource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->fakeEndMarker[0] = 0xFF;
    source->fakeEndMarker[1] = JPEG_EOI;
    source->pub.next_input_byte = source->fakeEndMarker;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        JpegFillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void JpegMemorySourceInstall(j_decompress_ptr info, const std::uint8_t* data, std::size_t size)
{
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    jpeg_source_mgr* source = info->src;
    source->init_source = JpegInitSource;
    source->fill_input_buffer = JpegFillInputBuffer;
    source->skip_input_data = JpegSkipInputData;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = JpegTermSource;
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
}

// Samples arrive red first; greyscale is repeated into the three colour bytes.
void CopyScanline(const JSAMPLE* samples, int components, int width, bool rgbaOrder, std::uint8_t* row)
{
    const int rowStep = rgbaOrder ? 4 : 3;
    for (int x = 0; x < width; ++x, row += rowStep, samples += components)
    {
        row[0] = samples[0];
        row[1] = samples[components == 3 ? 1 : 0];
        row[2] = samples[components == 3 ? 2 : 0];
        if (rgbaOrder)
            row[3] = 255;
    }
}

// Everything the decode keeps lives in the caller's frame: libjpeg leaves ReadJPEG by
// longjmp, so that function owns nothing with a destructor.
struct JpegDecodeState
{
    const std::uint8_t* data;
    std::size_t size;
    bool rgbaOrder;
    const ImageDestination* destination;
    ImageReference view;
};

bool ReadJPEG(jpeg_decompress_struct* info, JpegErrorManager* errors, JpegDecodeState* state)
{
    if (setjmp(errors->recoveryPoint))
        return false;

    jpeg_create_decompress(info);
    JpegMemorySourceInstall(info, state->data, state->size);
    jpeg_read_header(info, TRUE);
    // The output size and component count are known before decompression starts, so the
    // destination is settled (and a refused size stops) before libjpeg allocates
    // buffers for the whole image.
    jpeg_calc_output_dimensions(info);
    const int components = info->output_components;
    if (components != 3 && components != 1)
        return false;
    const int width = static_cast<int>(info->output_width);
    const int height = static_cast<int>(info->output_height);
    const TextureFormat format = state->rgbaOrder ? kTexFormatRGBA32 : kTexFormatRGB24;
    state->view = (*state->destination)(width, height);
    if (!DestinationFits(state->view, width, height, format))
        return false;

    jpeg_start_decompress(info);
    JSAMPARRAY scanline = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                     info->output_width * components, 1);
    // RGB samples already have the destination's layout: those rows are decoded in place.
    const bool inPlace = components == 3 && !state->rgbaOrder;
    while (info->output_scanline < info->output_height)
    {
        std::uint8_t* row = state->view.GetRowPtr(height - 1 - static_cast<int>(info->output_scanline));
        JSAMPROW target = inPlace ? row : scanline[0];
        // The memory source never suspends, so every call delivers a row; the test only
        // keeps a library surprise from looping for ever.
        if (jpeg_read_scanlines(info, &target, 1) != 1)
            return false;
        if (!inPlace)
            CopyScanline(scanline[0], components, width, state->rgbaOrder, row);
    }
    jpeg_finish_decompress(info);
    return true;
}
} // namespace

bool DecodeJPEGPixels(const std::uint8_t* data, std::size_t size, bool rgbaOrder, const ImageDestination& destination)
{
    if (data == nullptr || size == 0)
        return false;
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;
    errors.pub.output_message = JpegSilentOutput;

    JpegDecodeState state{data, size, rgbaOrder, &destination, {}};
    const bool decoded = ReadJPEG(&info, &errors, &state);
    jpeg_destroy_decompress(&info);
    return decoded;
}
