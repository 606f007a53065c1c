#pragma once
// A named block of text read from a data file: game text files, and the base of script
// and shader assets, which keep their source in it. Scripts read it as a string or as
// bytes.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/TypeTree.h"

#include <string>

class TextAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
    DECLARE_OBJECT_SERIALIZE()

public:
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TextAsset() override;

    // Stores the text; a text that is not valid UTF-8, and so could never become a script
    // string, keeps only its bytes below 127. Marks the asset dirty. Always true.
    virtual bool SetScriptText(const std::string& text);
    // The script class the asset defines; empty for plain text.
    virtual std::string GetScriptClassName() const;

    // Stores the text as it is, without the check and without marking the asset dirty.
    void SetScriptTextUnchecked(const std::string& text) { m_Script = text; }
    // The UTF-8 text.
    const std::string& GetScriptText() const { return m_Script; }

    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

protected:
    // The text asset's fields with the name's own field flags (NamedObject).
    template <class TransferFunction>
    void TransferWithNameFlags(TransferFunction& transfer, std::uint32_t nameFieldFlags);

    std::string m_Script;
    std::string m_PathName;
};

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    TransferWithNameFlags(transfer, kHideInEditorFieldFlag);
}

template <class TransferFunction>
void TextAsset::TransferWithNameFlags(TransferFunction& transfer, std::uint32_t nameFieldFlags)
{
    Super::TransferWithNameFlags(transfer, nameFieldFlags);
    transfer.Transfer(m_Script, "m_Script", kHideInEditorFieldFlag);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", kHideInEditorFieldFlag);
    transfer.Align();
}
