// The Collision object that a script's collision message receives, made from the native
// collision record from the receiver's side: both the rigidbody and the collider name the
// other party, the relative velocity is the other party's velocity relative to the
// receiver, and each contact point names the receiver's collider first with its normal
// pointing away from the other party. Installed for the script runtime's message dispatch
// when the bindings are linked.

#include "Runtime/Export/Bindings/CollisionConverter.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsRecords.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/Bindings/PhysicsScriptTypes.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptWrappers.h"
#include "Runtime/Mono/ScriptingArrays.h"

namespace
{
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}

[[maybe_unused]] const bool kCollisionConverterInstalled = (SetScriptCollisionConverter(&ScriptCollisionFromContact), true);
} // namespace

MonoObject* ScriptCollisionFromContact(void* collisionRecord)
{
    const MonoManager* manager = GetMonoManager();
    if (manager == nullptr || collisionRecord == nullptr)
        return nullptr;
    const ManagedClassCache& classes = manager->GetManagedClassCache();
    if (classes.collision == nullptr || classes.contactPoint == nullptr)
        return nullptr;
    const Collision& record = *static_cast<const Collision*>(collisionRecord);
    const bool receiverIsSide0 = record.flipped == 0;

    MonoObject* collision = mono_object_new(mono_domain_get(), classes.collision);
    if (collision == nullptr)
        return nullptr;
    Vector3f relativeVelocity = receiverIsSide0 ? -record.relativeVelocity : record.relativeVelocity;
    MonoObject* rigidbody = GetScriptWrapper(receiverIsSide0 ? record.body1 : record.body0);
    MonoObject* collider = GetScriptWrapper(receiverIsSide0 ? record.collider1 : record.collider0);
    SetField(collision, classes.collision, "m_RelativeVelocity", &relativeVelocity);
    SetField(collision, classes.collision, "m_Rigidbody", rigidbody);
    SetField(collision, classes.collision, "m_Collider", collider);

    MonoArray* contacts = NewScriptArray(classes.contactPoint, record.contacts.size());
    if (contacts != nullptr)
    {
        ScriptContactPoint* elements = ScriptArrayElements<ScriptContactPoint>(contacts);
        for (std::size_t i = 0; i < record.contacts.size(); ++i)
        {
            const ContactPoint& contact = record.contacts[i];
            ScriptContactPoint& element = elements[i];
            element.point = contact.point;
            element.normal = receiverIsSide0 ? contact.normal : -contact.normal;
            Collider* own = receiverIsSide0 ? contact.thisCollider : contact.otherCollider;
            Collider* other = receiverIsSide0 ? contact.otherCollider : contact.thisCollider;
            element.thisCollider = GetScriptWrapper(own);
            element.otherCollider = GetScriptWrapper(other);
        }
    }
    SetField(collision, classes.collision, "m_Contacts", contacts);
    return collision;
}
