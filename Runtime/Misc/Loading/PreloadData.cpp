/*
 * Implements the preload list object, whose setter takes its list over by move and then marks the
 * object dirty.
 */
#include "Runtime/Misc/Loading/PreloadData.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(PreloadData)
IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

PreloadData::PreloadData(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

PreloadData::~PreloadData() = default;

void PreloadData::SetAssets(std::vector<PPtr<Object>> assets)
{
    m_Assets = std::move(assets);
    SetDirty();
}
