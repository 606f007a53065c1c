// Opens arbitrary bytes as a serialized file inside memory blocks and reads every object
// of its table through the fast or the converting reader. Nothing may crash, leak, hang
// or read outside the store.
#include "Fuzz/Runtime/Serialize/SerializedFileFuzzTarget.h"
#include "Runtime/Serialize/MemoryBlockCache.h"
#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterFuzzedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t storeSize = size - 1;
    const std::int64_t headerOffset = (flags & kFuzzHeaderOffsetMask) * 4;

    // Exactly the store's bytes, block by block, so a read past the end meets the
    // sanitizer.
    const std::size_t blockSize = MemoryBlockCache::kMemoryBlockSize;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    std::vector<std::uint8_t*> pointers;
    for (std::size_t at = 0; at < storeSize; at += blockSize)
    {
        const std::size_t length = std::min(blockSize, storeSize - at);
        blocks.emplace_back(new std::uint8_t[blockSize]);
        std::memcpy(blocks.back().get(), data + 1 + at, length);
        pointers.push_back(blocks.back().get());
    }
    pointers.push_back(nullptr);

    SerializedFile file;
    const std::uint32_t options = (flags & kFuzzBuiltinResources) ? kBuiltinResourcesFileOption : 0u;
    if (!file.InitializeMemoryRead("fuzz", pointers.data(), static_cast<std::int64_t>(storeSize), headerOffset,
                                   options))
        return 0;

    const ObjectCreationMode mode =
        (flags & kFuzzLoadingThread) ? ObjectCreationMode::Unregistered : ObjectCreationMode::Registered;
    std::vector<std::int32_t> pathIDs;
    for (const ObjectEntry& entry : file.GetObjects())
        pathIDs.push_back(entry.pathID);
    for (std::int32_t pathID : pathIDs)
    {
        file.IsAvailable(pathID);
        file.GetClassID(pathID);
        Object* object = nullptr;
        file.ReadObject(pathID, 0, mode, object);
        if (object != nullptr)
        {
            // A second read into the same object, as a reload does.
            file.ReadObject(pathID, 0, mode, object);
            DestroySingleObject(object);
        }
    }
    std::vector<std::int32_t> available;
    file.GetAllPathIDs(available);
    if (!pathIDs.empty())
        file.MarkDestroyed(pathIDs.front() + 1);
    return 0;
}
