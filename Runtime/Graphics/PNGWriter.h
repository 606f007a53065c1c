#pragma once
// PNG encoding of images (screenshots, Texture2D::EncodeToPNG). Safe on any thread.

#include <cstdint>
#include <string>
#include <vector>

class ImageReference;

// RGB24 and RGB565 views become 8-bit RGB files, every other format 8-bit RGBA; the top
// row of the picture (the view's last row) is written first. False on a library error or
// when nothing was written.
bool EncodePNGImage(const ImageReference& image, std::vector<std::uint8_t>& bytes);

// Encodes the image and writes it to the path made absolute against the base folder.
// A file that cannot be encoded stays behind empty.
bool WritePNGFile(const ImageReference& image, const std::string& path);
