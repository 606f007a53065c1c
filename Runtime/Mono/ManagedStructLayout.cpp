/*
 * Compares the size and the named field offsets of a managed value type with what native code
 * expects, stopping at the first mismatch.
 */
#include "Runtime/Mono/ManagedStructLayout.h"

#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"

// The text in difference is written only on failure, so it means nothing after true.
bool CheckManagedStructLayout(MonoClass* valueType, std::span<const ManagedFieldExpectation> fields,
                              std::size_t expectedSize, std::string& difference)
{
    if (valueType == nullptr || !mono_class_is_valuetype(valueType))
    {
        difference = "not a value type";
        return false;
    }
    // This is the size of the bare value without an object header, which makes it comparable with
    // a native sizeof.
    const std::size_t size = static_cast<std::size_t>(mono_class_array_element_size(valueType));
    if (size != expectedSize)
    {
        difference = "size " + std::to_string(size) + " instead of " + std::to_string(expectedSize);
        return false;
    }
    for (const ManagedFieldExpectation& expected : fields)
    {
        MonoClassField* field = mono_class_get_field_from_name(valueType, expected.name);
        if (field == nullptr)
        {
            difference = std::string("no field ") + expected.name;
            return false;
        }
        // The runtime counts field offsets from the start of a boxed value.
        const std::size_t offset = mono_field_get_offset(field) - managed_layout::kObjectHeaderSize;
        // With 8-byte pointers the header takes 16 bytes, so a field that Mono reports at 28 has
        // offset 12 here.
        if (offset != expected.offset)
        {
            difference = std::string("field ") + expected.name + " at " + std::to_string(offset) + " instead of " +
                         std::to_string(expected.offset);
            return false;
        }
    }
    return true;
}
