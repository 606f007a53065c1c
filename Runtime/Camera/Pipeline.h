#pragma once
// Classes that stored levels name but that carry no behaviour: the abstract filter
// component, the pipeline component and the level's pipeline manager.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"

class Filter : public Component
{
    DECLARE_OBJECT_CLASS(Filter, Component, 16)

public:
    Filter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class Pipeline : public Component
{
    DECLARE_OBJECT_CLASS(Pipeline, Component, 17)
    DECLARE_OBJECT_SERIALIZE()

public:
    Pipeline(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

class PipelineManager : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(PipelineManager, LevelGameManager, 31)

public:
    PipelineManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};

template <class TransferFunction>
void Pipeline::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
