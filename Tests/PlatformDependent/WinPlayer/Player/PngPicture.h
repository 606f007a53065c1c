#pragma once
// A PNG file the player wrote (a screenshot), read as RGB rows from the top.

#include <png.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

struct PngPicture
{
    int width = 0;
    int height = 0;
    std::vector<png_byte> pixels;

    const png_byte* At(int x, int yFromTop) const { return &pixels[(static_cast<size_t>(yFromTop) * width + x) * 3]; }
};

// False when the file is missing or not a whole PNG (yet).
inline bool ReadPngPicture(const std::string& path, PngPicture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0)
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Reads the PNG once its writer has finished it (it is written after the request), trying
// for at most ten seconds.
inline bool WaitForPngPicture(const std::string& path, PngPicture& picture)
{
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        if (ReadPngPicture(path, picture))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
