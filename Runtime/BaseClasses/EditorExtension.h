#pragma once
// The common base of game objects, components, managers and named assets. It adds
// nothing of its own; it is concrete so that a plain one can be made.

#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    DECLARE_OBJECT_CLASS(EditorExtension, Object, 18)

public:
    EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode);
    ~EditorExtension() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};
