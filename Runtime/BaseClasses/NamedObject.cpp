/*
 * Registers the class as abstract, without a factory, and binds the name string to the allocator
 * the object was constructed with.
 */
#include "Runtime/BaseClasses/NamedObject.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(NamedObject)

NamedObject::NamedObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Name(BoundAllocator<char>(*allocator))
{
}

NamedObject::~NamedObject() = default;

void NamedObject::SetName(const char* name)
{
    if (m_Name.compare(name) == 0)
        return;
    m_Name = name;
    SetDirty();
}
