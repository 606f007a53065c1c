#pragma once
// The stored layout of clips written by versions 1 and 2: an old format index, the
// frequency, "m_Size" and the samples as untyped data. Registered under a class ID of its
// own; its type tree is named "AudioClip" by whoever stores it.

#include "Runtime/BaseClasses/NamedObject.h"

#include <cstdint>
#include <vector>

class OldAudioClipLayout : public NamedObject
{
    DECLARE_OBJECT_CLASS(OldAudioClipLayout, NamedObject, 9083)
    DECLARE_OBJECT_SERIALIZE()

public:
    OldAudioClipLayout(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

    int version = 1;
    std::int32_t formatIndex = 0;
    std::int32_t frequency = 22050;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;
    bool decompressOnLoad = true;
};

template <class TransferFunction>
void OldAudioClipLayout::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(version);
    transfer.TransferWithTypeString(formatIndex, "m_Format", "SInt32", 16);
    transfer.Transfer(frequency, version == 2 ? "m_Frequency" : "m_Freq", 16);
    transfer.Transfer(size, "m_Size", 16);
    std::int32_t count = static_cast<std::int32_t>(data.size());
    std::int64_t position = 0;
    transfer.TransferTypelessData("audio data", count, position);
    transfer.TypelessDataContent(position, 0, count, data.data());
    transfer.Transfer(decompressOnLoad, "m_DecompressOnLoad", 16);
}

void RegisterOldAudioClipLayout();
