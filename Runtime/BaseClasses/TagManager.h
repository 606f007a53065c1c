#pragma once
// The global manager that stores the user tags and layers in the game's data. It holds
// nothing itself: its transfer reads and writes the process-wide tag and layer tables.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/FormatString.h"

#include <string>
#include <vector>

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, 78)
    DECLARE_OBJECT_SERIALIZE()

public:
    TagManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TagManager() override;
};

// The tag manager in its manager slot, or null.
TagManager* GetTagManager();

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    if (transfer.IsRemappingPPtrs())
        return;

    // The current tables first, so that a converting read keeps whatever the data lacks.
    std::vector<std::string> tags;
    GetUserTagListForWriting(tags);
    std::string layers[kLayerCount];
    for (int layer = 0; layer < kLayerCount; ++layer)
        layers[layer] = LayerToString(layer);

    transfer.Transfer(tags, "tags", 0x800);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const bool builtin = layer < kFirstUserLayer;
        const std::string name = FormatString(builtin ? "Builtin Layer %d" : "User Layer %d", layer);
        transfer.Transfer(layers[layer], name.c_str(), builtin ? 0x810 : 0x800);
        transfer.Align();
    }

    if (!transfer.IsReading())
        return;
    RegisterDefaultTagsAndLayers();
    for (std::size_t i = 0; i < tags.size(); ++i)
        RegisterTag(tags[i], kFirstUserTag + static_cast<int>(i));
    // Built-in layers never come from data.
    for (int layer = kFirstUserLayer; layer < kLayerCount; ++layer)
        RegisterLayer(layer, layers[layer]);
}
