/*
 * Native functions bound to methods of a managed probe class, so script code can make the engine
 * raise exceptions and can pass strings and arrays across the boundary. RegisterProbeInternalCalls
 * binds them by name and must run before a script calls one. The raisers that take text or a
 * length build the exception in a helper and raise it after the helper has returned. MakeHits also
 * needs the element class set beforehand through SetHitSampleClass.
 */
#include "Tests/Runtime/Mono/ProbeInternalCalls.h"

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/Runtime/Mono/HitSampleMirror.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
// Null until set. The class belongs to the loaded script assembly, so a new script domain needs it
// set again.
MonoClass* gHitSampleClass = nullptr;

void RaiseNullReferenceCall()
{
    RaiseNullReference();
}

void RaiseNullReferenceFormattedCall(std::int32_t value)
{
    RaiseNullReferenceFormatted("value %d", value);
}

void RaiseIndexOutOfRangeCall(std::int32_t index)
{
    RaiseIndexOutOfRangeFormatted("index %d", index);
}

// The strings live in an inner scope; the exception is raised after they are gone.
MonoException* MakeNamedException(MonoString* className, MonoString* text)
{
    const std::string name = ScriptStringToStdString(className);
    const std::string message = ScriptStringToStdString(text);
    // The text goes through "%s", so a percent sign in it is not taken for a format.
    return MakeSystemException(name.c_str(), "%s", message.c_str());
}

// Raising a Mono exception can leave this frame without running C++ destructors, so the frame
// holds only plain pointers at that moment.
void RaiseSystemCall(MonoString* className, MonoString* text)
{
    RaiseScriptException(MakeNamedException(className, text));
}

MonoException* MakeEngineExceptionFromText(MonoString* text)
{
    const std::string message = ScriptStringToStdString(text);
    return MakeEngineException("%s", message.c_str());
}

void RaiseEngineCall(MonoString* text)
{
    RaiseScriptException(MakeEngineExceptionFromText(text));
}

MonoException* MakeLongEngineException(std::int32_t length)
{
    // The length must not be negative, as the cast would turn it into a huge size. A length of 3
    // gives "xxx".
    const std::string message(static_cast<std::size_t>(length), 'x');
    return MakeEngineException("%s", message.c_str());
}

void RaiseEngineLongCall(std::int32_t length)
{
    RaiseScriptException(MakeLongEngineException(length));
}

MonoString* RoundTripCall(MonoString* text)
{
    return StdStringToScriptString(ScriptStringToStdString(text));
}

void ReportFromEngineCall(MonoString* text)
{
    ErrorString(ScriptStringToStdString(text));
}

MonoArray* MakeHitsCall(MonoObject* target, std::int32_t count)
{
    MonoArray* hits = NewScriptArray(gHitSampleClass, static_cast<std::size_t>(count));
    if (hits == nullptr)
        return nullptr;
    // The target goes to its native object and back to a wrapper, which all elements then share.
    MonoObject* wrapper = GetScriptWrapper(ScriptWrapperToNativeOrNull(target));
    // Elements are written in place, so HitSampleMirror must match the managed struct's layout
    // field for field.
    HitSampleMirror* elements = ScriptArrayElements<HitSampleMirror>(hits);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i);
        // Values follow from the index so a script can check them: element 2 holds (2, 4, 6), the
        // wrapper and 2.
        elements[i] = HitSampleMirror{Vector3f{f, 2 * f, 3 * f}, wrapper, i};
    }
    return hits;
}

std::int32_t SumIntsCall(MonoArray* values)
{
    std::int32_t sum = 0;
    // For a null array this stays null, and the loop relies on a length of 0 never to read it.
    const std::int32_t* elements = values != nullptr ? ScriptArrayElements<std::int32_t>(values) : nullptr;
    for (std::uint32_t i = 0; i < ScriptArrayLength(values); ++i)
        sum += elements[i];
    return sum;
}

// The cast drops the function's type, so its parameters and result must agree with the managed
// declaration. "SumInts" is bound as "BindingScripts.Probe::SumInts".
template <class Function>
void Add(const char* method, Function function)
{
    const std::string name = std::string("BindingScripts.Probe::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterProbeInternalCalls()
{
    // A local static is initialised on the first call only, so later calls bind nothing again.
    static const bool registered = [] {
        Add("RaiseNullReference", &RaiseNullReferenceCall);
        Add("RaiseNullReferenceFormatted", &RaiseNullReferenceFormattedCall);
        Add("RaiseIndexOutOfRange", &RaiseIndexOutOfRangeCall);
        Add("RaiseSystem", &RaiseSystemCall);
        Add("RaiseEngine", &RaiseEngineCall);
        Add("RaiseEngineLong", &RaiseEngineLongCall);
        Add("RoundTrip", &RoundTripCall);
        Add("ReportFromEngine", &ReportFromEngineCall);
        Add("MakeHits", &MakeHitsCall);
        Add("SumInts", &SumIntsCall);
        return true;
    }();
    (void)registered;
}

void SetHitSampleClass(MonoClass* klass)
{
    gHitSampleClass = klass;
}
