#pragma once
// Boxed values, type objects and constructors across the script boundary.

#include "Runtime/Mono/MonoTypes.h"

// The class that a System.Type object describes; null for null.
MonoClass* ReflectionTypeToMonoClass(MonoReflectionType* type);

// True only for a boxed Boolean that holds true.
bool IsBoxedTrue(MonoObject* value);

// The kinds of number that ConvertBoxedNumber makes.
enum class BoxedNumberKind
{
    Int32,
    Single,
    Double,
};

// The boxed value itself when it is of the kind already; a new box of the kind for an int
// (from float or double, truncated toward zero), a float (from int or double) or a double
// (from int or float); null for any other value.
MonoObject* ConvertBoxedNumber(MonoObject* value, BoxedNumberKind kind);

// Runs the parameterless constructor that the object's own class declares (its bases are
// not searched); without one nothing runs and the exception stays null.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception);
// The same; an exception is logged with no context object.
void RunDefaultConstructorLogged(MonoObject* object);
