#pragma once
// Everything a serialized file holds, with each object's bytes already in the file's
// byte order and layout, and the routine that lays it out as a file. Tests may edit an
// image before laying it out to make damaged or unusual files.

#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<std::uint8_t> Bytes;

struct StoredTypeImage
{
    std::int32_t typeKey = 0;
    TypeTree tree;
};

struct SerializedObjectImage
{
    std::int32_t pathID = 0;
    std::int32_t typeKey = 0;
    std::int16_t classID = 0;
    std::uint16_t isDestroyed = 0;
    Bytes bytes;
};

struct SerializedFileImage
{
    // Written as the header word; 0 and below are laid out by the rules of version 4.
    std::int32_t version = kCurrentSerializedFileVersion;
    bool bigEndian = false;
    // In file order; empty for a file without type trees.
    std::vector<StoredTypeImage> types;
    // In table order as given: readers expect ascending path IDs.
    std::vector<SerializedObjectImage> objects;
    std::vector<ExternalReference> externals;
    std::string userText;
};

// Header, objects (each starting at a multiple of 8 bytes, so that alignment inside an
// object is alignment in the file) and metadata.
Bytes LayOutSerializedFile(const SerializedFileImage& image);

// The offset at which each object's bytes start in the laid-out file, in image order.
std::vector<std::int64_t> SerializedObjectOffsets(const SerializedFileImage& image);

bool WriteBytesToFile(const Bytes& bytes, const std::string& path);
