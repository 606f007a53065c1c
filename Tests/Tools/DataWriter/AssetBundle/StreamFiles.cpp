/*
 * Feeds a whole web-data stream to the engine's WebStream in one call, then copies each file out
 * of its memory decoder into a map.
 */
#include "Tests/Tools/DataWriter/AssetBundle/StreamFiles.h"

#include "Runtime/WebStream/MemoryWebStreamDecoder.h"
#include "Runtime/WebStream/WebStream.h"

#include <memory>

std::map<std::string, std::string> DecodeStreamFiles(const std::string& stream, std::string& error)
{
    WebStream* decoding = new WebStream(std::make_unique<MemoryWebStreamDecoder>());
    decoding->Retain();
    decoding->FeedData(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), true);
    decoding->Stop();
    std::map<std::string, std::string> files;
    error = decoding->GetError();
    if (error.empty() && !decoding->IsReady())
        error = "the stream is not ready";
    if (error.empty())
    {
        // The cast holds because the stream was built above with this decoder type.
        auto& decoder = static_cast<MemoryWebStreamDecoder&>(decoding->GetDecoder());
        for (const auto& [name, extent] : decoder.GetFiles())
        {
            (void)extent;
            // files[name] creates the entry before the copy is tried, so a failed copy leaves one
            // behind until the map is cleared below.
            if (!decoder.CopyFile(name, files[name]))
                error = name + " cannot be copied";
        }
    }
    decoding->Release();
    if (!error.empty())
        files.clear();
    return files;
}
