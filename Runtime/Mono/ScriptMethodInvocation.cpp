// Calling a script method with no argument or one: the argument is converted to the
// parameter's type where the engine can do that itself, and otherwise handed to
// reflection, which converts it or reports that the method does not fit.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Mono/MonoClassTables.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The reports of a call made through the script manager name its source file.
constexpr const char* kScriptManagerSourceFile = "..\\..\\Runtime\\Mono\\MonoManager";

// The argument in the form mono_runtime_invoke takes: a pointer to the raw data for a value type,
// the object reference itself for a reference type.
struct PreparedArgument
{
    // Null when reflection has to make the call.
    void* value = nullptr;
    // The callers choose between the direct call and the reflection helper by this flag.
    bool converted = false;
};

// numberConversion: whether a number of another kind is converted to the parameter's.
PreparedArgument PrepareArgument(MonoMethod* method, MonoObject* argument, bool numberConversion)
{
    PreparedArgument prepared;
    void* iterator = nullptr;
    // A null iterator asks for the first parameter. Both callers have already made sure that the
    // method has exactly one.
    MonoType* parameterType = mono_signature_get_params(mono_method_signature(method), &iterator);
    if (parameterType == nullptr)
        return prepared;
    MonoClass* parameterClass = mono_class_from_mono_type(parameterType);
    MonoClass* argumentClass = mono_object_get_class(argument);
    const int kind = mono_type_get_type(parameterType);
    // Relies on the runtime's codes for bool, char, the integers and the floating-point types
    // being consecutive.
    if (kind >= kTypeBoolean && kind <= kTypeDouble)
    {
        MonoObject* number = nullptr;
        // An exact match needs no conversion. Otherwise only int, float and double parameters can
        // be converted to, and only if the caller allows it: a boxed int for a float parameter
        // goes through ConvertBoxedNumber, while a boxed int for a long parameter leaves number
        // null.
        if (argumentClass == parameterClass)
            number = argument;
        else if (numberConversion && kind == kTypeInt32)
            number = ConvertBoxedNumber(argument, BoxedNumberKind::Int32);
        else if (numberConversion && kind == kTypeSingle)
            number = ConvertBoxedNumber(argument, BoxedNumberKind::Single);
        else if (numberConversion && kind == kTypeDouble)
            number = ConvertBoxedNumber(argument, BoxedNumberKind::Double);
        // Null here means that no rule applied or that the conversion gave nothing; the argument
        // then stays unconverted and the caller turns to reflection.
        if (number != nullptr)
        {
            prepared.value = mono_object_unbox(number);
            prepared.converted = true;
        }
    }
    else if (kind == kTypeValueType)
    {
        // Structs and enums must match exactly, because the callee reads the raw bytes as its own
        // type. A boxed int for an enum parameter therefore goes to reflection.
        if (argumentClass == parameterClass)
        {
            prepared.value = mono_object_unbox(argument);
            prepared.converted = true;
        }
    }
    else if (kind == kTypeClass)
    {
        // A reference is passed as it is, without unboxing, so an object of a derived class fits
        // too.
        if (DerivesFromOrIs(argumentClass, parameterClass))
        {
            prepared.value = argument;
            prepared.converted = true;
        }
    }
    else if (kind == kTypeString)
    {
        // String has a type code of its own and does not arrive as kTypeClass. The class is
        // sealed, so comparing for identity is enough.
        if (argumentClass == mono_get_string_class())
        {
            prepared.value = argument;
            prepared.converted = true;
        }
    }
    else if (kind == kTypeObject)
    {
        // A parameter of type object takes everything, and a boxed number stays boxed.
        prepared.value = argument;
        prepared.converted = true;
    }
    // Kinds without a branch above, such as arrays and generic instances, come back unconverted.
    return prepared;
}

// Reached when the method needs two or more parameters, or needs one and got no argument; the
// latter reads "with no parameters but the function requires 1". A null sourceFile selects the
// plain object error that behaviours use, otherwise the message carries the given file.
void ReportWrongArgumentCount(MonoMethod* method, const std::string& className, bool argumentGiven,
                              std::uint32_t parameterCount, Object* context, const char* sourceFile)
{
    const char* methodName = mono_method_get_name(method);
    std::string message = FormatString("Failed to call function %s of class %s\n", methodName, className.c_str());
    if (argumentGiven)
        message += FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName,
                                static_cast<int>(parameterCount));
    else
        message += FormatString("Calling function %s with no parameters but the function requires %d.", methodName,
                                static_cast<int>(parameterCount));
    if (sourceFile != nullptr)
        LogMessage(message.c_str(), 0, sourceFile, __LINE__, kLogModeError, context);
    else
        ErrorStringObject(message, context);
}

// The member pointer picks which cached helper method to read. Null without a script manager, so
// callers must test the result before invoking it.
MonoMethod* ScriptManagerMethod(MonoMethod* ManagedClassCache::*slot)
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? manager->GetManagedClassCache().*slot : nullptr;
}
} // namespace

Coroutine* MonoBehaviour::InvokeScriptMethod(MonoMethod* method, MonoObject* argument)
{
    // Unlike InvokeScriptMethodChecked, a missing method or instance is passed over without a
    // message.
    if (method == nullptr || m_Instance == nullptr)
        return nullptr;
    const std::uint32_t parameterCount = mono_signature_get_param_count(mono_method_signature(method));
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    // A method without parameters is called even when an argument was given; the argument is
    // dropped and nothing is reported.
    if (parameterCount == 0)
        result = mono_runtime_invoke(method, m_Instance, nullptr, &exception);
    else if (parameterCount == 1 && argument != nullptr)
    {
        // Number conversion is on here: a boxed int given to a method that takes a float can still
        // be called directly.
        PreparedArgument prepared = PrepareArgument(method, argument, true);
        if (prepared.converted)
        {
            void* arguments[] = {prepared.value};
            result = mono_runtime_invoke(method, m_Instance, arguments, &exception);
        }
        else if (MonoMethod* invokeMember = ScriptManagerMethod(&ManagedClassCache::invokeMember))
        {
            // The helper is static, hence the null target, and takes the instance as its first
            // argument. It receives the method's name, not the MonoMethod. If there is no helper,
            // no call is made and the result stays null.
            void* arguments[] = {m_Instance, mono_string_new_wrapper(mono_method_get_name(method)), argument};
            result = mono_runtime_invoke(invokeMember, nullptr, arguments, &exception);
        }
    }
    else
    {
        ReportWrongArgumentCount(method, GetScriptClassName(), argument != nullptr, parameterCount, this, nullptr);
        return nullptr;
    }
    // Checked before the result is looked at, because a call that threw has no usable return
    // value.
    if (exception != nullptr)
    {
        LogScriptExceptionForObject(this, exception);
        return nullptr;
    }
    // A void method gives a null result, so only a method that returned an object can lead to a
    // coroutine.
    return result != nullptr ? RunReturnedEnumerator(method, result) : nullptr;
}

MonoObject* InvokeScriptMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                      MonoObject* argument, Object* context)
{
    if (method == nullptr)
    {
        LogMessage("Failed to call function because it was null", 0, kScriptManagerSourceFile, __LINE__,
                   kLogModeError, nullptr);
        return nullptr;
    }
    // Whether the method is static decides which of instance and klass is required; the other may
    // be null.
    const bool isInstanceMethod = mono_signature_is_instance(mono_method_signature(method));
    if (isInstanceMethod)
    {
        if (instance == nullptr)
        {
            LogMessage(FormatString("Failed to call function %s because the instance was null",
                                    mono_method_get_name(method))
                           .c_str(),
                       0, kScriptManagerSourceFile, __LINE__, kLogModeError, nullptr);
            return nullptr;
        }
        // For an instance method the class passed in is replaced by the object's own class, which
        // the argument count report then names.
        klass = mono_object_get_class(instance);
    }
    else if (klass == nullptr)
    {
        LogMessage(
            FormatString("Failed to call function %s because the class was null", mono_method_get_name(method)).c_str(),
            0, kScriptManagerSourceFile, __LINE__, kLogModeError, nullptr);
        return nullptr;
    }
    // A static method is invoked with a null target even when the caller supplied an instance.
    MonoObject* target = isInstanceMethod ? instance : nullptr;

    const std::uint32_t parameterCount = mono_signature_get_param_count(mono_method_signature(method));
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    if (parameterCount == 0)
        result = mono_runtime_invoke(method, target, nullptr, &exception);
    else if (parameterCount == 1 && argument != nullptr)
    {
        // Number conversion is off here, unlike in InvokeScriptMethod: a boxed int for a float
        // parameter is not converted by the engine but goes to the reflection helper.
        PreparedArgument prepared = PrepareArgument(method, argument, false);
        if (prepared.converted)
        {
            void* arguments[] = {prepared.value};
            result = mono_runtime_invoke(method, target, arguments, &exception);
        }
        else if (isInstanceMethod)
        {
            if (MonoMethod* invokeMember = ScriptManagerMethod(&ManagedClassCache::invokeMember))
            {
                void* arguments[] = {instance, mono_string_new_wrapper(mono_method_get_name(method)), argument};
                result = mono_runtime_invoke(invokeMember, nullptr, arguments, &exception);
            }
        }
        else if (MonoMethod* invokeStatic = ScriptManagerMethod(&ManagedClassCache::invokeStatic))
        {
            // With no instance to take the class from, the static helper is given the class as a
            // managed Type object, followed by the method's name and the argument.
            void* arguments[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)),
                                 mono_string_new_wrapper(mono_method_get_name(method)), argument};
            result = mono_runtime_invoke(invokeStatic, nullptr, arguments, &exception);
        }
    }
    else
    {
        ReportWrongArgumentCount(method, mono_class_get_name(klass), argument != nullptr, parameterCount, context,
                                 kScriptManagerSourceFile);
        return nullptr;
    }
    if (exception != nullptr)
    {
        LogScriptExceptionForObject(context, exception);
        return nullptr;
    }
    // Null is also what a void method returns, so callers cannot tell failure from success by it
    // alone.
    return result;
}

MonoObject* CallStaticScriptMethod(const char* className, const char* methodName, void** arguments)
{
    const MonoManager* manager = GetMonoManager();
    MonoClass* klass = nullptr;
    if (manager != nullptr)
    {
        // The first lookup wins: a class found there hides one of the same name in the second.
        klass = manager->FindClassInLoadedImages(className, "QuarnEngine");
        if (klass == nullptr)
            klass = manager->FindClassInLoadedImages(className, "QuarnEditor");
    }
    if (klass == nullptr)
    {
        LogMessage(FormatString("Couldn't call method %s because the class %s couldn't be found.", methodName,
                                className)
                       .c_str(),
                   0, kScriptManagerSourceFile, __LINE__, kLogModeError, nullptr);
        return nullptr;
    }
    // A parameter count of -1 matches methods with any number of parameters, so for an overloaded
    // name the caller cannot choose which overload is found.
    MonoMethod* method = mono_class_get_method_from_name(klass, methodName, -1);
    if (method == nullptr)
    {
        LogMessage(FormatString("Couldn't call method %s in class %s because it wasn't found.", methodName, className)
                       .c_str(),
                   0, kScriptManagerSourceFile, __LINE__, kLogModeError, nullptr);
        return nullptr;
    }
    MonoObject* exception = nullptr;
    // The array goes to the runtime unconverted and its length is not compared with the signature.
    // The caller must supply one entry per parameter, with value types as pointers to their data.
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, nullptr, "");
        return nullptr;
    }
    return result;
}
