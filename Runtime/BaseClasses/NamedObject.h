#pragma once
// The base of assets: an object with a name whose memory comes from the object's own
// allocator.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/AllocatorString.h"

class NamedObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(NamedObject, EditorExtension, 130)

public:
    NamedObject(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // Marks the object dirty only when the name changes.
    void SetName(const char* name) override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferWithNameFlags(transfer, 1);
    }

protected:
    // Most stored forms hide the name (field flag 1); materials and shaders store it
    // with flags 0 and transfer it through this.
    template <class TransferFunction>
    void TransferWithNameFlags(TransferFunction& transfer, std::uint32_t nameFieldFlags)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name", nameFieldFlags);
        transfer.Align();
    }

    AllocatorString m_Name;
};
