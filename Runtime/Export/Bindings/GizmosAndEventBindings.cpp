// QuarnEngine.Gizmos, which only the editor draws, and QuarnEngine.Event, whose objects hold
// the GUI's event record inline.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Gui/InputEvent.h"
#include "Runtime/Mono/MonoGUIScripts.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include <cstdlib>
#include <string>

namespace script_bindings
{
// The drawing calls have empty bodies: they accept their arguments, draw nothing and raise
// nothing, even for null objects.
void Gizmos_DrawLine(Vector3f, Vector3f)
{
}

void Gizmos_DrawWireSphere(Vector3f, float)
{
}

void Gizmos_DrawSphere(Vector3f, float)
{
}

void Gizmos_DrawWireCube(Vector3f, Vector3f)
{
}

void Gizmos_DrawCube(Vector3f, Vector3f)
{
}

void Gizmos_DrawIcon(Vector3f, MonoString*)
{
}

void Gizmos_DrawGUITexture(Rectf, MonoObject*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, MonoObject*)
{
}

// Reads as opaque white whatever a script has set, because the setter discards its value.
ColorRGBAf Gizmos_get_color()
{
    return ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
}

void Gizmos_set_color(ColorRGBAf)
{
}

// Likewise constant: the identity matrix, built afresh on each call and unaffected by
// Gizmos_set_matrix.
Matrix4x4f Gizmos_get_matrix()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

void Gizmos_set_matrix(Matrix4x4f)
{
}

void Gizmos_DrawFrustum(Vector3f, float, float, float, float)
{
}

void Event_CopyInternal(MonoObject* source, MonoObject* destination)
{
    // A null event raises instead of being read.
    InputEvent* from = GetScriptEventRecord(source);
    // Both records are looked up before either is tested, so a null on one side raises with the
    // destination still unchanged.
    InputEvent* to = GetScriptEventRecord(destination);
    if (from == nullptr || to == nullptr)
        RaiseNullReference();
    *to = *from;
}

MonoString* Event_ConvertCStringToString(void* text)
{
    return CStringToScriptString(static_cast<const char*>(text));
}

// Replaces the text an event holds. The old pointer is dead once this returns, so the caller must
// store the result in its place, null included.
void* Event_ConvertStringToCString(void* oldText, MonoString* text)
{
    // Requires memory from the malloc family; a null pointer is fine, as free ignores it.
    std::free(oldText);
    if (text == nullptr)
        return nullptr;
    const std::string utf8 = ScriptStringToStdString(text);
    return DuplicateEventCommandName(utf8.c_str());
}
} // namespace script_bindings
