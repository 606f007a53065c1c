// Clip curves that animate script fields write straight into the script instance: the
// animation system asks here for the address of the field a curve names. Installed for
// the animation system when the bindings are linked.

#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/ScriptFieldAddress.h"

namespace
{
class InstanceFieldLocator : public ScriptFieldLocator
{
public:
    void* FindField(Component& scriptComponent, const char* path, std::string& typeName) override
    {
        typeName.clear();
        if (scriptComponent.GetClassID() != MonoBehaviour::kClassID)
            return nullptr;
        MonoObject* instance = static_cast<MonoBehaviour&>(scriptComponent).GetInstance();
        const MonoManager* manager = GetMonoManager();
        if (instance == nullptr || manager == nullptr)
            return nullptr;
        return FindScriptFieldAddress(instance, mono_object_get_class(instance), manager->GetManagedClassCache(),
                                      path, typeName);
    }
};

InstanceFieldLocator gInstanceFieldLocator;
[[maybe_unused]] const bool kFieldLocatorInstalled = (SetScriptFieldLocator(&gInstanceFieldLocator), true);
} // namespace
