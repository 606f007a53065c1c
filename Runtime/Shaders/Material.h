#pragma once
// A material: what renderers draw with, a shader plus the values of its properties. For
// drawing it keeps a runtime property sheet, built on first need and dropped again when
// it goes stale or the engine shuts down. Until materials build their sheets from their
// shader, a material holds its name and, when one was given to it, an owned sheet.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/NamedObject.h"

#include <memory>

class Material : public NamedObject
{
    DECLARE_OBJECT_CLASS(Material, NamedObject, 21)
    DECLARE_OBJECT_SERIALIZE()

public:
    Material(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Material() override;

    // The built sheet; null while none is built.
    PropertySheet* GetPropertySheet() const { return m_PropertySheet.get(); }
    // Takes ownership of a built sheet, freeing the one it replaces.
    void SetPropertySheet(std::unique_ptr<PropertySheet> sheet);
    // Frees the built sheet; it is built again on the next need. The shutdown calls it
    // for the materials it keeps, whose sheets must not outlive the shader system.
    void ReleaseProperties();

private:
    std::unique_ptr<PropertySheet> m_PropertySheet;
};

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
