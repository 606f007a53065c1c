#include "Runtime/Shaders/Material.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
// The static class table cannot name classes above the object model; the hook is
// stored here instead.
const bool gMaterialHooked = [] {
    RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

Material::Material(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    (void)gMaterialHooked;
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
