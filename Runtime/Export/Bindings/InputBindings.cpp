// QuarnEngine.Input: the input manager's state as the frame left it.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <string>
#include <vector>

namespace
{
// Selects which of the input manager's three key queries ReadKey makes, so that the code, name and
// mouse button paths can share one reader.
enum class KeySet
{
    HeldOrPressed,
    Pressed,
    Released,
};

// Codes 1 to 529 only; code 0 names no key and is never down.
bool ReadKey(int keyCode, KeySet set)
{
    const InputManager* input = GetInputManager();
    // With no input manager each key reads as up. The upper bound is exclusive: 529 is looked up,
    // 530 is not.
    if (input == nullptr || keyCode < 1 || keyCode >= kKeyCodeCount)
        return false;
    switch (set)
    {
    case KeySet::HeldOrPressed:
        return input->GetKeyState(keyCode);
    case KeySet::Pressed:
        return input->GetKeyDown(keyCode);
    case KeySet::Released:
        return input->GetKeyUp(keyCode);
    }
    // Reached only if set holds a value outside the enumeration; the three cases above all return.
    return false;
}

ScriptBool ReadKeyOrRaise(std::int32_t keyCode, KeySet set)
{
    // Stricter than ReadKey: an invalid code from a script raises here, while ReadKey on its own
    // would quietly answer false.
    if (!IsValidKeyCode(keyCode))
        RaiseEngineException("Invalid KeyCode enum.");
    return ToScriptBool(ReadKey(keyCode, set));
}

// The name's text is gone before the exception is raised.
MonoException* KeyCodeOfName(MonoString* name, int& keyCode)
{
    const std::string text = ScriptStringToStdString(name);
    // Code 0 doubles as the unknown-name result, so it can never be a valid answer. The exception
    // is built here, while the text it quotes still exists, and returned for the caller to raise.
    keyCode = KeyNameToCode(text);
    return keyCode == 0 ? MakeEngineException("Input Key named: %s is unknown", text.c_str()) : nullptr;
}

// The name is resolved before any state is read, so an unknown one raises even when there is no
// input manager.
ScriptBool ReadNamedKeyOrRaise(MonoString* name, KeySet set)
{
    int keyCode = 0;
    if (MonoException* unknown = KeyCodeOfName(name, keyCode))
        RaiseScriptException(unknown);
    return ToScriptBool(ReadKey(keyCode, set));
}

ScriptBool ReadMouseButton(std::int32_t button, KeySet set)
{
    // Wide enough that no button number overflows; codes outside the table read as up.
    const long long keyCode = static_cast<long long>(kMouseButton0) + button;
    // The upper bound has to be tested before the cast: button 2147483647 added to a positive
    // kMouseButton0 no longer fits an int, and the short-circuit keeps it from being narrowed. The
    // lower bound is left to ReadKey.
    return ToScriptBool(keyCode < kKeyCodeCount && ReadKey(static_cast<int>(keyCode), set));
}
} // namespace

namespace script_bindings
{
ScriptBool Input_GetKeyInt(std::int32_t key)
{
    return ReadKeyOrRaise(key, KeySet::HeldOrPressed);
}

ScriptBool Input_GetKeyString(MonoString* name)
{
    return ReadNamedKeyOrRaise(name, KeySet::HeldOrPressed);
}

ScriptBool Input_GetKeyUpInt(std::int32_t key)
{
    return ReadKeyOrRaise(key, KeySet::Released);
}

ScriptBool Input_GetKeyUpString(MonoString* name)
{
    return ReadNamedKeyOrRaise(name, KeySet::Released);
}

ScriptBool Input_GetKeyDownInt(std::int32_t key)
{
    return ReadKeyOrRaise(key, KeySet::Pressed);
}

ScriptBool Input_GetKeyDownString(MonoString* name)
{
    return ReadNamedKeyOrRaise(name, KeySet::Pressed);
}

// Without an input manager the axis reads as 0 and the name is not even converted. The button
// queries below follow the same pattern and answer false.
float Input_GetAxis(MonoString* axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxis(ScriptStringToStdString(axisName)) : 0.0f;
}

float Input_GetAxisRaw(MonoString* axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(ScriptStringToStdString(axisName)) : 0.0f;
}

ScriptBool Input_GetButton(MonoString* buttonName)
{
    const InputManager* input = GetInputManager();
    return ToScriptBool(input != nullptr && input->GetButton(ScriptStringToStdString(buttonName)));
}

ScriptBool Input_GetButtonDown(MonoString* buttonName)
{
    const InputManager* input = GetInputManager();
    return ToScriptBool(input != nullptr && input->GetButtonDown(ScriptStringToStdString(buttonName)));
}

ScriptBool Input_GetButtonUp(MonoString* buttonName)
{
    const InputManager* input = GetInputManager();
    return ToScriptBool(input != nullptr && input->GetButtonUp(ScriptStringToStdString(buttonName)));
}

// Copies the names into a new script array of strings, one slot per name and in the same order.
// With no names an array of length 0 is requested; null is returned only when the array could not
// be created.
MonoArray* Input_GetJoystickNames()
{
    const std::vector<std::string> names = GetJoystickNames();
    MonoArray* array = NewScriptArray(mono_get_string_class(), names.size());
    if (array == nullptr)
        return nullptr;
    MonoString** slots = ScriptArrayElements<MonoString*>(array);
    for (std::size_t i = 0; i < names.size(); ++i)
        slots[i] = StdStringToScriptString(names[i]);
    return array;
}

ScriptBool Input_GetMouseButton(std::int32_t button)
{
    return ReadMouseButton(button, KeySet::HeldOrPressed);
}

ScriptBool Input_GetMouseButtonDown(std::int32_t button)
{
    return ReadMouseButton(button, KeySet::Pressed);
}

ScriptBool Input_GetMouseButtonUp(std::int32_t button)
{
    return ReadMouseButton(button, KeySet::Released);
}

void Input_ResetInputAxes()
{
    ResetInputAxes();
}

// The manager stores two coordinates; z is filled with 0 because scripts receive a Vector3f.
Vector3f Input_get_mousePosition()
{
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return Vector3f::zero;
    return {input->m_MousePosition.x, input->m_MousePosition.y, 0.0f};
}

ScriptBool Input_get_anyKey()
{
    const InputManager* input = GetInputManager();
    return ToScriptBool(input != nullptr && input->GetAnyKey());
}

ScriptBool Input_get_anyKeyDown()
{
    const InputManager* input = GetInputManager();
    return ToScriptBool(input != nullptr && input->GetAnyKeyDown());
}

MonoString* Input_get_inputString()
{
    const InputManager* input = GetInputManager();
    // A missing input manager gives an empty string, not null, so scripts can read its length
    // without a test.
    return StdStringToScriptString(input != nullptr ? input->m_InputString : std::string());
}
} // namespace script_bindings
