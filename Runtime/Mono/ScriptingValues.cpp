/*
 * Moves values between managed objects and native code by comparing classes, then unboxing or
 * boxing. Number conversion reads the source into a double and boxes that as the wanted kind, with
 * a range check for int. The constructor helpers look up a method by name and parameter count, and
 * the logged form passes a thrown exception on to the script log.
 */
#include "Runtime/Mono/ScriptingValues.h"

#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptExceptionLog.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
MonoClass* CoreClass(const char* name)
{
    MonoImage* corlib = mono_get_corlib();
    return corlib != nullptr ? mono_class_from_name(corlib, "System", name) : nullptr;
}

template <class T>
T Unboxed(MonoObject* value)
{
    T result;
    std::memcpy(&result, mono_object_unbox(value), sizeof(T));
    return result;
}

template <class T>
MonoObject* Box(MonoClass* klass, T value)
{
    return klass != nullptr ? mono_value_box(mono_domain_get(), klass, &value) : nullptr;
}

// Truncation toward zero; values outside the 32-bit range (and NaN) have no int value.
bool TruncateToInt32(double value, std::int32_t& result)
{
    // Both bounds are open so that fractions which truncate into range pass: 2147483647.9 gives
    // 2147483647, while 2147483648.0 is refused. The negated test also catches NaN, which fails
    // both comparisons; casting such values would be undefined.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return false;
    result = static_cast<std::int32_t>(value);
    return true;
}
} // namespace

MonoClass* ReflectionTypeToMonoClass(MonoReflectionType* type)
{
    if (type == nullptr)
        return nullptr;
    MonoType* described;
    // The type pointer is read straight from the managed object's memory, so kReflectionTypeOffset
    // has to match the runtime's own layout of that object.
    std::memcpy(&described, managed_layout::Bytes(type) + managed_layout::kReflectionTypeOffset, sizeof(described));
    return described != nullptr ? mono_class_from_mono_type(described) : nullptr;
}

bool IsBoxedTrue(MonoObject* value)
{
    // The class is compared before unboxing, so a boxed number is not read as a truth value.
    if (value == nullptr || mono_object_get_class(value) != CoreClass("Boolean"))
        return false;
    return *static_cast<const std::uint8_t*>(mono_object_unbox(value)) != 0;
}

MonoObject* ConvertBoxedNumber(MonoObject* value, BoxedNumberKind kind)
{
    if (value == nullptr)
        return nullptr;
    MonoClass* int32Class = CoreClass("Int32");
    MonoClass* singleClass = CoreClass("Single");
    MonoClass* doubleClass = CoreClass("Double");
    MonoClass* valueClass = mono_object_get_class(value);

    // A double holds each int32 and each float exactly, so one intermediate serves all three
    // source classes without loss.
    double number = 0.0;
    if (valueClass == int32Class)
        number = Unboxed<std::int32_t>(value);
    else if (valueClass == singleClass)
        number = Unboxed<float>(value);
    else if (valueClass == doubleClass)
        number = Unboxed<double>(value);
    else
        return nullptr;

    switch (kind)
    {
    case BoxedNumberKind::Int32:
    {
        if (valueClass == int32Class)
            return value;
        std::int32_t truncated = 0;
        return TruncateToInt32(number, truncated) ? Box(int32Class, truncated) : nullptr;
    }
    case BoxedNumberKind::Single:
        return valueClass == singleClass ? value : Box(singleClass, static_cast<float>(number));
    case BoxedNumberKind::Double:
        return valueClass == doubleClass ? value : Box(doubleClass, number);
    }
    return nullptr;
}

void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    *exception = nullptr;
    if (object == nullptr)
        return;
    MonoClass* klass = mono_object_get_class(object);
    // The iterator must start as null; the runtime keeps its place in it from one call to the
    // next.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (std::strcmp(mono_method_get_name(method), ".ctor") != 0)
            continue;
        if (mono_signature_get_param_count(mono_method_signature(method)) != 0)
            continue;
        // The constructor takes no parameters, hence the null argument list. What it throws is
        // stored in the caller's exception pointer.
        mono_runtime_invoke(method, object, nullptr, exception);
        return;
    }
}

void RunDefaultConstructorLogged(MonoObject* object)
{
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogScriptException(exception, nullptr, "");
}
