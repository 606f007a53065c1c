#pragma once
// A file whose bytes come in over time, read through the audio kit's file callbacks as a
// download is: reads past what has come answer "not ready" until the file is complete,
// then end of file. For the kit's stream tests and its fuzz target.

#include "Runtime/Audio/AudioKit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct GrowingFile
{
    std::vector<std::uint8_t> bytes;
    std::size_t arrived = 0;
    bool complete = false;
    int opens = 0;
    int closes = 0;

    // The file is the callbacks' name; it opens once 40 bytes have come.
    static int Open(const void* name, unsigned* size, void** handle, void** userData)
    {
        auto* file = static_cast<GrowingFile*>(const_cast<void*>(name));
        if (file->arrived < 40)
            return kAudioErrNotReady;
        ++file->opens;
        *size = unsigned(file->bytes.size());
        *handle = file;
        *userData = new Reader{file, 0};
        return kAudioOK;
    }

    static int Close(void* handle, void* userData)
    {
        ++static_cast<GrowingFile*>(handle)->closes;
        delete static_cast<Reader*>(userData);
        return kAudioOK;
    }

    static int Read(void*, void* buffer, unsigned size, unsigned* bytesRead, void* userData)
    {
        Reader& reader = *static_cast<Reader*>(userData);
        const std::size_t count = std::min<std::size_t>(size, reader.file->arrived - reader.position);
        if (count > 0)
            std::memcpy(buffer, reader.file->bytes.data() + reader.position, count);
        reader.position += count;
        *bytesRead = unsigned(count);
        if (count == size)
            return kAudioOK;
        if (reader.file->complete)
            return kAudioErrFileEOF;
        return count > 0 ? kAudioOK : kAudioErrNotReady;
    }

    static int Seek(void*, unsigned position, void* userData)
    {
        Reader& reader = *static_cast<Reader*>(userData);
        if (position > reader.file->arrived)
            return kAudioErrFileCouldNotSeek;
        reader.position = position;
        return kAudioOK;
    }

    // The callbacks and this file as a sound's creation info.
    AudioCreateSoundInfo Info()
    {
        AudioCreateSoundInfo info;
        info.decodeBufferSize = 16384;
        info.userData = this;
        info.fileOpen = &Open;
        info.fileClose = &Close;
        info.fileRead = &Read;
        info.fileSeek = &Seek;
        return info;
    }

private:
    struct Reader
    {
        GrowingFile* file;
        std::size_t position;
    };
};
