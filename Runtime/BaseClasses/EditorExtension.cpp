/*
 * Registers the class and defines its constructor and destructor, which add nothing.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

IMPLEMENT_OBJECT_CLASS(EditorExtension)

EditorExtension::EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode)
{
}

EditorExtension::~EditorExtension() = default;
