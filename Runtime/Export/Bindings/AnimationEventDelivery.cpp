// Delivery of clip events to script components: the method of the event's name is looked
// up in the script's method map and called with the argument its one parameter asks for
// (none, a float, a string, the event itself lent read-only, or an engine object). A
// returned enumerator runs as a coroutine; exceptions are logged and delivery goes on.
// Installed for the animation system when the bindings are linked.

#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Export/Bindings/ScriptAnimationEventLayout.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// The runtime's type kinds of a parameter.
enum ParameterKind
{
    // These values are compared directly with what mono_type_get_type returns, so they must equal
    // the runtime's own type codes. A parameter of another kind, such as an int or a double,
    // matches none of them and is refused.
    kParameterSingle = 0x0c,
    kParameterString = 0x0e,
    kParameterClass = 0x12,
};

// Writes straight into the managed object's memory, so both offsets must agree with the field
// layout of the managed event class. Delivery calls it twice for one object: with the record
// before the script runs and with null afterwards.
void PointEventAt(MonoObject* object, AnimationEvent* record)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(object);
    const std::int32_t lent = 0;
    // Copying the pointer's bytes makes no assumption about the alignment or type of the memory at
    // that offset.
    std::memcpy(bytes + kEventRecordOffset, &record, sizeof(record));
    std::memcpy(bytes + kEventSourceOffset, &lent, sizeof(lent));
}

// A null class on either side answers false, so a class missing from the cache refuses the
// parameter instead of accepting it. The false argument leaves interfaces out of the check.
bool IsSameOrSubclass(MonoClass* klass, MonoClass* baseClass)
{
    return klass != nullptr && baseClass != nullptr &&
           (klass == baseClass || mono_class_is_subclass_of(klass, baseClass, false));
}

// The receiver has no fields; everything a delivery needs is in its arguments and locals, so one
// static instance serves all components.
class ScriptEventReceiver : public AnimationEventReceiver
{
public:
    void DeliverAnimationEvent(Component& component, AnimationEvent& event, AnimationState& state) override
    {
        // This check is what makes the static_cast below valid. Components of other classes ignore
        // the event.
        if (component.GetClassID() != MonoBehaviour::kClassID)
            return;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        MonoObject* instance = behaviour.GetInstance();
        const MonoManager* manager = GetMonoManager();
        if (instance == nullptr || manager == nullptr)
            return;
        // A script without a method of this name skips the event silently; only a method that
        // exists with the wrong parameters is logged.
        MonoMethod* method = behaviour.FindMethod(event.functionName.c_str());
        if (method == nullptr)
            return;

        MonoMethodSignature* signature = mono_method_signature(method);
        const std::uint32_t count = mono_signature_get_param_count(signature);
        // One slot is enough, because a method with two or more parameters leaves supported false
        // and is never invoked.
        void* arguments[1] = {nullptr};
        // mono_runtime_invoke takes value types by address and reference types as the object
        // pointer itself. The float therefore needs a local that lives until the call, while the
        // string and object cases store their pointer directly.
        float floatArgument = event.floatParameter;
        MonoObject* lentEvent = nullptr;
        bool supported = count == 0;
        if (count == 1)
        {
            // The iterator must start as null for the runtime to hand out the first parameter.
            void* iterator = nullptr;
            MonoType* type = mono_signature_get_params(signature, &iterator);
            // A missing type gives kind 0, which matches no case below and ends in the error
            // message.
            const int kind = type != nullptr ? mono_type_get_type(type) : 0;
            MonoClass* parameterClass = type != nullptr ? mono_class_from_mono_type(type) : nullptr;
            MonoClass* eventClass = manager->GetEngineClass("AnimationEvent");
            if (kind == kParameterSingle)
            {
                arguments[0] = &floatArgument;
                supported = true;
            }
            else if (kind == kParameterString)
            {
                arguments[0] = StdStringToScriptString(event.data);
                supported = true;
            }
            else if (kind == kParameterClass && parameterClass != nullptr && parameterClass == eventClass)
            {
                // mono_object_new runs no constructor, so the object is filled by hand. If the
                // allocation fails, the method is still called, with a null event.
                lentEvent = mono_object_new(mono_domain_get(), eventClass);
                if (lentEvent != nullptr)
                {
                    PointEventAt(lentEvent, &event);
                    // The sender is set only when the script receives the event itself, and it is
                    // cleared again after the call.
                    event.stateSender = &state;
                }
                arguments[0] = lentEvent;
                supported = true;
            }
            else if (kind == kParameterClass &&
                     IsSameOrSubclass(parameterClass, manager->GetManagedClassCache().engineObject))
            {
                // The record refers to its object by instance ID, which is turned into a script
                // wrapper here. The parameter may be declared as the engine's base object class or
                // as a class derived from it.
                arguments[0] = GetScriptWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID());
                supported = true;
            }
        }
        // Nothing has been lent when this branch is taken, since lentEvent is set only together
        // with supported, so returning here skips no cleanup.
        if (!supported)
        {
            LogMessageString(FormatString("Failed to call AnimationEvent %s of class %s. The function must have either "
                                          "0 or 1 parameters and the parameter can only be: string, float, Object "
                                          "and AnimationEvent.\n",
                                          mono_method_get_name(method), behaviour.GetScriptClassName().c_str()),
                             0, "..\\..\\Runtime\\Animation\\AnimationEvent", 0, kLogModeError, &behaviour);
            return;
        }

        // Given a place to store it, the runtime reports a script exception here instead of
        // letting it propagate, so the code below the call runs either way.
        MonoObject* exception = nullptr;
        MonoObject* returned = mono_runtime_invoke(method, instance, count == 0 ? nullptr : arguments, &exception);
        if (exception != nullptr)
            LogScriptExceptionForObject(&behaviour, exception);
        else if (returned != nullptr)
            behaviour.RunReturnedEnumerator(method, returned);
        if (lentEvent != nullptr)
        {
            // A reference the script kept no longer reaches the record.
            PointEventAt(lentEvent, nullptr);
            // The record belongs to the caller and may outlive this call, so it must not keep a
            // pointer to a state passed in for one delivery.
            event.stateSender = nullptr;
        }
    }
};

// Static storage keeps the registered pointer valid after the installation below. It is defined
// first because objects in one source file are initialised in order of definition.
ScriptEventReceiver gScriptEventReceiver;
// The comma expression performs the installation during static initialisation and then yields true
// for the otherwise unused constant.
[[maybe_unused]] const bool kEventReceiverInstalled = (SetAnimationEventReceiver(&gScriptEventReceiver), true);
} // namespace
