// QuarnEngine.PlayerPrefs: the player preferences, keys and strings as UTF-8.

#include "PlatformDependent/WinPlayer/PlayerPrefs.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace script_bindings
{
// The registry's own result goes back to the caller as a script bool; nothing is raised here on a
// false result.
ScriptBool PlayerPrefs_TrySetInt(MonoString* key, std::int32_t value)
{
    return ToScriptBool(PlayerPrefsRegistry::SetInt(ScriptStringToStdString(key), value));
}

ScriptBool PlayerPrefs_TrySetFloat(MonoString* key, float value)
{
    return ToScriptBool(PlayerPrefsRegistry::SetFloat(ScriptStringToStdString(key), value));
}

ScriptBool PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    // Key and value are both converted into temporaries that live until the call has finished.
    return ToScriptBool(PlayerPrefsRegistry::SetString(ScriptStringToStdString(key), ScriptStringToStdString(value)));
}

// The default is handed down with the key, so the choice between stored value and default is made
// in the registry.
std::int32_t PlayerPrefs_GetInt(MonoString* key, std::int32_t defaultValue)
{
    return PlayerPrefsRegistry::GetInt(ScriptStringToStdString(key), defaultValue);
}

float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefsRegistry::GetFloat(ScriptStringToStdString(key), defaultValue);
}

// The default makes the round trip through UTF-8 as well, so when it is used the script gets a
// converted string and not the object it passed in.
MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    return StdStringToScriptString(
        PlayerPrefsRegistry::GetString(ScriptStringToStdString(key), ScriptStringToStdString(defaultValue)));
}

ScriptBool PlayerPrefs_HasKey(MonoString* key)
{
    return ToScriptBool(PlayerPrefsRegistry::HasKey(ScriptStringToStdString(key)));
}

// Returns nothing, so a script that needs to know whether the key was there has to call
// PlayerPrefs_HasKey first.
void PlayerPrefs_DeleteKey(MonoString* key)
{
    PlayerPrefsRegistry::DeleteKey(ScriptStringToStdString(key));
}

void PlayerPrefs_DeleteAll()
{
    PlayerPrefsRegistry::DeleteAll();
}
} // namespace script_bindings
