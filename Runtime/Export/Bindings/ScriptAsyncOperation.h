#pragma once
// Managed handles of asynchronous operations: the first field of the managed object points
// to the native operation, of which the object holds one reference.

#include "Runtime/Mono/MonoTypes.h"

class AsyncOperation;

// A new managed object of the class (AsyncOperation or a subclass) that takes over the
// caller's reference; null for null. Without the class the reference is given up at once.
MonoObject* NewScriptAsyncOperation(AsyncOperation* operation, MonoClass* managedClass);
// The same with the managed AsyncOperation class.
MonoObject* NewScriptAsyncOperation(AsyncOperation* operation);
