// QuarnEngine.TextAsset.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace script_bindings
{
MonoString* TextAsset_get_text(MonoObject* self)
{
    // A C string: the text ends at its first zero byte.
    return CStringToScriptString(ScriptWrapperToNativeOrRaise<TextAsset>(self).GetScriptText().c_str());
}

// Copies the text by its size rather than up to a zero byte: for the four bytes a, b, zero, c this
// gives an array of four, while get_text returns just the first two characters.
MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const std::string& text = ScriptWrapperToNativeOrRaise<TextAsset>(self).GetScriptText();
    return NewScriptArrayFromData(text.data(), text.size(), CachedManagedClass(&ManagedClassCache::systemByte));
}
} // namespace script_bindings
