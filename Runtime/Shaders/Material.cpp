#include "Runtime/Shaders/Material.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

Material::~Material() = default;

void Material::SetPropertySheet(std::unique_ptr<PropertySheet> sheet)
{
    m_PropertySheet = std::move(sheet);
}

void Material::ReleaseProperties()
{
    m_PropertySheet.reset();
}
