#pragma once
// Exceptions raised from engine code into the calling script. Raising leaves the engine
// function at once: the runtime resumes in the script's handler and no C++ destructor of
// the frames in between runs. A raiser is therefore called only where no local with a
// destructor is alive; code that decides on an exception inside such a scope makes the
// exception there, leaves the scope and raises it afterwards.

#include "Runtime/Mono/MonoTypes.h"

#include <cstdarg>
#include <cstddef>

// Messages are formatted into a buffer of this many bytes.
constexpr std::size_t kScriptExceptionMessageSize = 5120;

// The exceptions, made without raising them. A missing engine exception class gives a
// System.Exception with the same message.
MonoException* MakeSystemException(const char* className, const char* format, ...) __attribute__((format(printf, 2, 3)));
MonoException* MakeSystemExceptionV(const char* className, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
MonoException* MakeEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
MonoException* MakeEngineExceptionV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

[[noreturn]] void RaiseScriptException(MonoException* exception);

// System.NullReferenceException with an empty message; the argument is ignored.
[[noreturn]] void RaiseNullReference(const void* ignored = nullptr);
// The named exception of namespace "System" of the core library.
[[noreturn]] void RaiseSystemExceptionFormatted(const char* className, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void RaiseIndexOutOfRangeFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "QuarnEngine.QuarnException" of the engine assembly.
[[noreturn]] void RaiseEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
