/*
 * Turns an image into the bytes of a file: a header, the objects at aligned offsets, then the
 * metadata that describes them. The offsets are worked out first, and the same list serves both to
 * place the bytes and to fill the object table, so the two agree. The header is written last,
 * since it holds the sizes of the metadata and of the whole file. Object bytes are copied as
 * given; the image's byte order applies to the metadata.
 */
#include "Tools/DataWriter/SerializedFileImage.h"

#include "Tools/DataWriter/StoredTypeTreeWriter.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr std::int64_t kObjectAlignment = 8;

// Integer division rounds up to a multiple of 8: 20 becomes 27 / 8 * 8 = 24, and 24 stays 24.
std::int64_t AlignObject(std::int64_t position)
{
    return (position + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment;
}

// 0x1234 is written as 12 34 in big-endian order and as 34 12 otherwise.
void AppendHalf(std::uint16_t value, Bytes& out, bool bigEndian)
{
    if (bigEndian)
    {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }
    else
    {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

Bytes LayOutMetadata(const SerializedFileImage& image, const std::vector<std::int64_t>& offsets)
{
    const int rules = SerializedFileRulesVersion(image.version);
    const bool big = image.bigEndian;
    Bytes out;
    // The byte order goes first and as a single byte, so it can be read before any word that
    // depends on it.
    out.push_back(big ? 1 : 0);
    AppendStoredWord(static_cast<std::uint32_t>(image.types.size()), out, big);
    for (const StoredTypeImage& type : image.types)
    {
        AppendStoredWord(static_cast<std::uint32_t>(type.typeKey), out, big);
        WriteStoredTypeTree(type.tree, out, rules, big);
    }
    AppendStoredWord(static_cast<std::uint32_t>(image.objects.size()), out, big);
    for (std::size_t i = 0; i < image.objects.size(); ++i)
    {
        const SerializedObjectImage& object = image.objects[i];
        AppendStoredWord(static_cast<std::uint32_t>(object.pathID), out, big);
        AppendStoredWord(static_cast<std::uint32_t>(offsets[i]), out, big);
        AppendStoredWord(static_cast<std::uint32_t>(object.bytes.size()), out, big);
        AppendStoredWord(static_cast<std::uint32_t>(object.typeKey), out, big);
        AppendHalf(static_cast<std::uint16_t>(object.classID), out, big);
        AppendHalf(object.isDestroyed, out, big);
    }
    AppendStoredWord(static_cast<std::uint32_t>(image.externals.size()), out, big);
    for (const ExternalReference& reference : image.externals)
    {
        // Rules 6 and up write the second path, GUID, type and path name; rules 5 leave out the
        // second path; lower rules write the path name alone.
        if (rules >= 6)
            AppendZeroEndedString(reference.secondPath, out);
        if (rules >= 5)
        {
            for (std::uint32_t word : reference.guid)
                AppendStoredWord(word, out, big);
            AppendStoredWord(static_cast<std::uint32_t>(reference.type), out, big);
        }
        AppendZeroEndedString(reference.pathName, out);
    }
    if (rules >= 5)
        AppendZeroEndedString(image.userText, out);
    return out;
}
} // namespace

std::vector<std::int64_t> SerializedObjectOffsets(const SerializedFileImage& image)
{
    std::vector<std::int64_t> offsets;
    std::int64_t position = kSerializedFileHeaderSize;
    for (const SerializedObjectImage& object : image.objects)
    {
        position = AlignObject(position);
        offsets.push_back(position);
        // An object of 5 bytes at offset 24 ends at 29, so the next one starts at 32.
        position += static_cast<std::int64_t>(object.bytes.size());
    }
    return offsets;
}

Bytes LayOutSerializedFile(const SerializedFileImage& image)
{
    const std::vector<std::int64_t> offsets = SerializedObjectOffsets(image);
    Bytes file(kSerializedFileHeaderSize, 0);
    for (std::size_t i = 0; i < image.objects.size(); ++i)
    {
        // Growing the file to the offset fills the gap after the previous object with zeros.
        // Offsets never lie below the current size, so nothing is cut off.
        file.resize(static_cast<std::size_t>(offsets[i]), 0);
        file.insert(file.end(), image.objects[i].bytes.begin(), image.objects[i].bytes.end());
    }
    const Bytes metadata = LayOutMetadata(image, offsets);
    file.insert(file.end(), metadata.begin(), metadata.end());

    // The header is big-endian in every file.
    Bytes header;
    AppendStoredWord(static_cast<std::uint32_t>(metadata.size()), header, true);
    AppendStoredWord(static_cast<std::uint32_t>(file.size()), header, true);
    AppendStoredWord(static_cast<std::uint32_t>(image.version), header, true);
    // Replaces the start of the zeros reserved at the top, so the size stays as recorded and no
    // offset moves.
    std::copy(header.begin(), header.end(), file.begin());
    return file;
}

bool WriteBytesToFile(const Bytes& bytes, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // Buffered data may fail to reach the disk only at fclose, so its result counts too. It is
    // called first in the return, which closes the file even after a short write.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
