/*
 * Converts text between managed UTF-16 strings and UTF-8. Towards the engine, short strings are
 * tried in a stack buffer and the rest go to the runtime's converter. Towards scripts, the
 * functions all end in CStringToScriptString, which puts an empty string in place of a refused
 * text.
 */
#include "Runtime/Mono/ScriptingStrings.h"

#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"

bool NarrowAsciiUtf16(char* destination, const char16_t* units, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}

std::string ScriptStringToStdString(MonoString* text)
{
    if (text == nullptr)
        return std::string();

    const std::int32_t length = ScriptStringLength(text);
    if (length >= 0 && static_cast<std::size_t>(length) <= kShortScriptStringUnits)
    {
        char narrowed[kShortScriptStringUnits];
        // A unit of 128 or more abandons the partly filled buffer, and the runtime then converts
        // the whole string from its start.
        if (NarrowAsciiUtf16(narrowed, ScriptStringChars(text), static_cast<std::size_t>(length)))
            return std::string(narrowed, static_cast<std::size_t>(length));
    }

    char* utf8 = mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return std::string();
    std::string result(utf8);
    // The caller owns the converter's buffer, so it is released once the result holds a copy.
    g_free(utf8);
    return result;
}

MonoString* CStringToScriptString(const char* text)
{
    MonoString* result = mono_string_new_wrapper(text != nullptr ? text : "");
    return result != nullptr ? result : mono_string_new_wrapper("");
}

MonoString* StdStringToScriptString(const std::string& text)
{
    return CStringToScriptString(text.c_str());
}

MonoString* CharsToScriptString(const char* bytes, std::size_t count)
{
    const std::string terminated(bytes != nullptr ? bytes : "", bytes != nullptr ? count : 0);
    return CStringToScriptString(terminated.c_str());
}
