// QuarnEngine.AsyncOperation: a handle object whose first field points to the native
// operation, of which the managed object holds one reference.

#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Misc/Loading/AsyncOperation.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedLayouts.h"

namespace
{
AsyncOperation* OperationOf(MonoObject* self)
{
    return self != nullptr ? ReadFirstField<AsyncOperation*>(self) : nullptr;
}

// The operation behind a handle that scripts use; a handle that has let go of it (or a
// managed object the engine never filled) raises NullReferenceException.
AsyncOperation& OperationOrRaise(MonoObject* self)
{
    AsyncOperation* operation = OperationOf(self);
    if (operation == nullptr)
        RaiseNullReference();
    return *operation;
}

void ReleaseOperation(void* operation)
{
    static_cast<AsyncOperation*>(operation)->Release();
}
} // namespace

namespace script_bindings
{
void AsyncOperation_InternalDestroy(MonoObject* self)
{
    AsyncOperation* operation = OperationOf(self);
    if (operation == nullptr)
        return;
    // The field is cleared first, so the handle lets go of its reference only once.
    WriteFirstField<AsyncOperation*>(self, nullptr);
    // The managed finalizer calls this on the runtime's finalizer thread, where engine
    // records must not be touched (the last release deletes the operation): from any
    // thread but the main one the release waits for the main thread.
    if (IsMainThread())
        operation->Release();
    else
        QueueReleaseOnMainThread(&ReleaseOperation, operation);
}

ScriptBool AsyncOperation_get_isDone(MonoObject* self)
{
    return ToScriptBool(OperationOrRaise(self).IsDone());
}

float AsyncOperation_get_progress(MonoObject* self)
{
    return OperationOrRaise(self).GetProgress();
}

std::int32_t AsyncOperation_get_priority(MonoObject* self)
{
    return OperationOrRaise(self).GetPriority();
}

void AsyncOperation_set_priority(MonoObject* self, std::int32_t value)
{
    OperationOrRaise(self).SetPriority(value);
}
} // namespace script_bindings
