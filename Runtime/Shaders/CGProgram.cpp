/*
 * Registers the class and its serialization; the stored data is handled entirely by TextAsset.
 */
#include "Runtime/Shaders/CGProgram.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(CGProgram)
IMPLEMENT_OBJECT_SERIALIZE(CGProgram)

CGProgram::CGProgram(BaseAllocator* allocator, ObjectCreationMode mode) : TextAsset(allocator, mode)
{
}

CGProgram::~CGProgram() = default;
