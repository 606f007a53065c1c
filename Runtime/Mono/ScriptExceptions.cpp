/*
 * Builds managed exceptions from printf-style text and throws them into the calling script. The
 * making functions format the message into a stack buffer and look up the exception class, falling
 * back to System.Exception. The raising functions make the exception the same way and hand it to
 * one common function that never returns.
 */
#include "Runtime/Mono/ScriptExceptions.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingEngineImage.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer, while Clang answers through __has_feature. The test is
// nested because a preprocessor without __has_feature could not parse it in the same condition.
#define QUARN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QUARN_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Null when the image or the class is missing, which lets the caller choose another class.
MonoException* ExceptionOfClass(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    // The runtime ends the process when asked for a class it cannot find, so the class is
    // checked first.
    if (image == nullptr || mono_class_from_name(image, nameSpace, className) == nullptr)
        return nullptr;
    return mono_exception_from_name_msg(image, nameSpace, className, message);
}

// The fallback serves system and engine exceptions alike and keeps the message. The result is null
// only when System.Exception cannot be found either.
MonoException* ExceptionWithFallback(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    if (MonoException* exception = ExceptionOfClass(image, nameSpace, className, message))
        return exception;
    return ExceptionOfClass(mono_get_corlib(), "System", "Exception", message);
}
} // namespace

MonoException* MakeSystemExceptionV(const char* className, const char* format, va_list arguments)
{
    // vsnprintf cuts a longer message to 5119 bytes and the terminator. The runtime copies the
    // text into a managed string, so the buffer may end with this call.
    char message[kScriptExceptionMessageSize];
    std::vsnprintf(message, sizeof(message), format, arguments);
    return ExceptionWithFallback(mono_get_corlib(), "System", className, message);
}

MonoException* MakeSystemException(const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = MakeSystemExceptionV(className, format, arguments);
    va_end(arguments);
    return exception;
}

MonoException* MakeEngineExceptionV(const char* format, va_list arguments)
{
    char message[kScriptExceptionMessageSize];
    std::vsnprintf(message, sizeof(message), format, arguments);
    // A missing engine image takes the same path as a missing class and ends in System.Exception.
    return ExceptionWithFallback(GetScriptingEngineImage(), "QuarnEngine", "QuarnException", message);
}

MonoException* MakeEngineException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = MakeEngineExceptionV(format, arguments);
    va_end(arguments);
    return exception;
}

void RaiseScriptException(MonoException* exception)
{
    // Without even System.Exception the runtime is unusable; there is no script to return to.
    if (exception == nullptr)
        std::abort();
#if defined(QUARN_ADDRESS_SANITIZER)
    // The runtime jumps over the native frames: their stack poisoning must go with them.
    __asan_handle_no_return();
#endif
    mono_raise_exception(exception);
    // Not reached as long as the runtime jumps away; it keeps the noreturn promise if the call
    // above ever came back.
    std::abort();
}

void RaiseNullReference(const void*)
{
    // The "%s" with an empty argument gives an empty message without the warning GCC has for an
    // empty format string.
    RaiseScriptException(MakeSystemException("NullReferenceException", "%s", ""));
}

// The argument list is closed before the raise, since nothing after the raise runs. The formatting
// buffer belongs to the making function, which has returned by then. The raisers below keep the
// same order.
void RaiseSystemExceptionFormatted(const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = MakeSystemExceptionV(className, format, arguments);
    va_end(arguments);
    RaiseScriptException(exception);
}

void RaiseIndexOutOfRangeFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = MakeSystemExceptionV("IndexOutOfRangeException", format, arguments);
    va_end(arguments);
    RaiseScriptException(exception);
}

void RaiseNullReferenceFormatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = MakeSystemExceptionV("NullReferenceException", format, arguments);
    va_end(arguments);
    RaiseScriptException(exception);
}

// When the engine's exception class is missing the script gets a System.Exception, which a handler
// for QuarnException does not catch.
void RaiseEngineException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    MonoException* exception = MakeEngineExceptionV(format, arguments);
    va_end(arguments);
    RaiseScriptException(exception);
}
