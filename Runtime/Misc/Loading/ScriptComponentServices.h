#pragma once
// What building and taking apart game objects needs to know about script components
// (MonoBehaviour) and their scripts (MonoScript): finding scripts, the state of a
// script, the component types a script class declares as required, and which
// components match a script class. The script runtime installs it when it starts;
// until then no script can be added and no script declares requirements.

#include <string>
#include <vector>

class Component;
class Object;
struct MonoClass;

constexpr int kMonoBehaviourClassID = 114;
constexpr int kMonoScriptClassID = 115;

class ScriptComponentServices
{
public:
    // A script's state: usable, still compiling, class not found; any other value
    // means the class does not derive from MonoBehaviour.
    enum ScriptState
    {
        kScriptUsable = 0,
        kScriptCompiling = -1,
        kScriptClassNotFound = 4,
    };

    struct ScriptDescription
    {
        int state = kScriptUsable;
        bool isEditorScript = false;
        // Null when the class could not be resolved.
        MonoClass* scriptClass = nullptr;
        // The class's type attributes carry the abstract bit (0x80).
        bool classIsAbstract = false;
    };

    virtual ~ScriptComponentServices() = default;

    // The script manager's flag: some script assembly failed to compile.
    virtual bool HasCompileErrors() = 0;

    // The MonoScript whose class has the name or is the class; null when none.
    virtual Object* FindScriptByClassName(const std::string& className) = 0;
    virtual Object* FindScriptByClass(MonoClass* scriptClass) = 0;
    virtual ScriptDescription DescribeScript(Object* script) = 0;

    // The types the class's attributes ask for, null entries left out.
    virtual std::vector<MonoClass*> GetRequiredComponentTypes(MonoClass* scriptClass) = 0;
    virtual std::string GetClassNamespace(MonoClass* type) = 0;
    virtual std::string GetClassName(MonoClass* type) = 0;

    // The component's managed class (its script's class for a script component, the
    // class mapped to its class ID otherwise) is the type or derives from it.
    virtual bool ComponentMatchesScriptClass(Component* component, MonoClass* type) = 0;

    // Script components: their script (null when none), setting it, and the class of
    // their managed instance (null when they have no instance).
    virtual Object* GetBehaviourScript(Component* behaviour) = 0;
    virtual void SetBehaviourScript(Component* behaviour, Object* script) = 0;
    virtual MonoClass* GetBehaviourInstanceClass(Component* behaviour) = 0;
    virtual bool IsSameOrSubclass(MonoClass* type, MonoClass* baseType) = 0;
};

// Null while the script runtime does not run.
ScriptComponentServices* GetScriptComponentServices();
void SetScriptComponentServices(ScriptComponentServices* services);
