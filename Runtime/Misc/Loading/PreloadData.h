#pragma once
// The first object of a level's shared-assets file: the objects the loading thread reads
// before the level itself, in order.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject, 150)
    DECLARE_OBJECT_SERIALIZE()

public:
    PreloadData(BaseAllocator* allocator, ObjectCreationMode mode);
    ~PreloadData() override;

    const std::vector<PPtr<Object>>& GetAssets() const { return m_Assets; }
    // For building data.
    void SetAssets(std::vector<PPtr<Object>> assets);

private:
    std::vector<PPtr<Object>> m_Assets;
};

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}
