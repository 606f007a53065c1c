/*
 * Turns a managed string into a property name id by one of two routes: a stack buffer for short
 * ASCII names, a heap conversion to UTF-8 for the rest.
 */
#include "Runtime/Export/Bindings/ScriptPropertyNames.h"

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <cstddef>

int ScriptStringToPropertyName(MonoString* name)
{
    if (name == nullptr)
        RaiseNullReference();

    // Property names are set every frame: the common short ASCII name costs no allocation.
    constexpr std::int32_t kStackUnits = 255;
    const std::int32_t length = ScriptStringLength(name);
    if (length >= 0 && length <= kStackUnits)
    {
        // The extra byte holds the terminator: 255 units fill indices 0 to 254.
        char narrowed[kStackUnits + 1];
        // A failed narrowing falls through to the UTF-8 route below.
        if (NarrowAsciiUtf16(narrowed, ScriptStringChars(name), static_cast<std::size_t>(length)))
        {
            narrowed[length] = '\0';
            return FastPropertyName(narrowed).GetIndex();
        }
    }

    char* utf8 = mono_string_to_utf8(name);
    FastPropertyName id;
    id.Init(utf8 != nullptr ? utf8 : "");
    g_free(utf8);
    return id.GetIndex();
}
