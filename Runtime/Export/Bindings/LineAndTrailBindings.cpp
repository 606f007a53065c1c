// QuarnEngine.TrailRenderer and LineRenderer. Every call resolves its renderer (a null or
// destroyed one raises NullReferenceException); setters mark the renderer dirty. A line's
// points, widths and space change its geometry; its colours do not.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"

namespace
{
// Resolves the script object for the trail calls. It raises rather than return null, so the
// setters change nothing when the trail is gone.
TrailRenderer& TrailOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<TrailRenderer>(self);
}

LineRenderer& LineOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<LineRenderer>(self);
}
} // namespace

namespace script_bindings
{
float TrailRenderer_get_time(MonoObject* self)
{
    return TrailOf(self).m_Time;
}

// The field is written directly, so SetDirty has to follow by hand. The same holds for both widths
// below; a new setter that writes a field needs the same last step.
void TrailRenderer_set_time(MonoObject* self, float value)
{
    TrailRenderer& trail = TrailOf(self);
    trail.m_Time = value;
    trail.SetDirty();
}

float TrailRenderer_get_startWidth(MonoObject* self)
{
    return TrailOf(self).m_Parameters.startWidth;
}

void TrailRenderer_set_startWidth(MonoObject* self, float value)
{
    TrailRenderer& trail = TrailOf(self);
    trail.m_Parameters.startWidth = value;
    trail.SetDirty();
}

float TrailRenderer_get_endWidth(MonoObject* self)
{
    return TrailOf(self).m_Parameters.endWidth;
}

void TrailRenderer_set_endWidth(MonoObject* self, float value)
{
    TrailRenderer& trail = TrailOf(self);
    trail.m_Parameters.endWidth = value;
    trail.SetDirty();
}

ScriptBool TrailRenderer_get_autodestruct(MonoObject* self)
{
    return ToScriptBool(TrailOf(self).GetAutodestruct());
}

// Goes through a method instead of a field, yet still marks the renderer itself afterwards.
void TrailRenderer_set_autodestruct(MonoObject* self, ScriptBool value)
{
    TrailRenderer& trail = TrailOf(self);
    trail.SetAutodestruct(value != 0);
    trail.SetDirty();
}

// Hands both widths over in one call, with no SetDirty here, unlike SetColors below.
void LineRenderer_SetWidth(MonoObject* self, float start, float end)
{
    LineOf(self).SetWidth(start, end);
}

// Scripts give float colours but the line takes ColorRGBA32, so both ends are converted first and
// fine differences between float values can be lost.
void LineRenderer_SetColors(MonoObject* self, ColorRGBAf start, ColorRGBAf end)
{
    LineRenderer& line = LineOf(self);
    line.SetColors(ColorRGBA32().FromColorRGBAf(start), ColorRGBA32().FromColorRGBAf(end));
    // Marked here after the colours are set; the calls that change points, widths or space leave
    // everything to the renderer's method.
    line.SetDirty();
}

void LineRenderer_SetVertexCount(MonoObject* self, std::int32_t count)
{
    LineOf(self).SetVertexCount(count);
}

void LineRenderer_SetPosition(MonoObject* self, std::int32_t index, Vector3f position)
{
    LineOf(self).SetPosition(index, position);
}

ScriptBool LineRenderer_get_useWorldSpace(MonoObject* self)
{
    return ToScriptBool(LineOf(self).GetUseWorldSpace());
}

// Any nonzero script value selects world space.
void LineRenderer_set_useWorldSpace(MonoObject* self, ScriptBool value)
{
    LineOf(self).SetUseWorldSpace(value != 0);
}
} // namespace script_bindings
