#pragma once
// A GPU program asset of older data: text only, nothing in the player uses it. It is
// registered so that data holding one still loads.

#include "Runtime/Misc/Loading/TextAsset.h"

#include <string>

class CGProgram : public TextAsset
{
    DECLARE_OBJECT_CLASS(CGProgram, TextAsset, 109)
    DECLARE_OBJECT_SERIALIZE()

public:
    CGProgram(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CGProgram() override;

    // Empty in the player: only the tools that compiled the program filled it.
    const std::string& GetDeclaredName() const { return m_DeclaredName; }

private:
    std::string m_DeclaredName;
};

template <class TransferFunction>
void CGProgram::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
