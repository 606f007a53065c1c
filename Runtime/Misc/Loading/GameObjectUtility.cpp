/*
 * Adds and removes components and builds, searches and deletes game objects, under the rules that
 * some classes require others and that a class may appear once unless it is listed as an
 * exception. Additions pass through AddComponentChecked, which first adds what the class or script
 * requires, calling itself for that, and then creates and attaches the component. Such steps can
 * run code that destroys objects, so pointers are paired with instance IDs and looked up again
 * before further use. The same rules work in reverse in RemoveComponent, which keeps the last
 * component that another one depends on. Script questions go to ScriptComponentServices, which may
 * be absent.
 */
#include "Runtime/Misc/Loading/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Misc/Behaviours/BuildSettings.h"
#include "Runtime/Misc/Behaviours/EngineVersion.h"
#include "Runtime/Misc/Loading/ScriptComponentServices.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdarg>
#include <map>
#include <unordered_set>

namespace
{
// Class IDs of the rule tables.
enum : int
{
    kTransform = 4,
    kParticleAnimator = 12,
    kEllipsoidParticleEmitter = 15,
    kCamera = 20,
    kRenderer = 25,
    kMeshFilter = 33,
    kSkybox = 45,
    kRigidbody = 54,
    kCollider = 56,
    kJoint = 57,
    kHingeJoint = 59,
    kRenderLayer = 67,
    kConstantForce = 75,
    kWorldParticleCollider = 76,
    kAudioListener = 81,
    kAudioSource = 82,
    kTextMesh = 102,
    kLight = 108,
    kHalo = 122,
    kGUIElement = 133,
    kFixedJoint = 138,
    kCharacterJoint = 144,
    kNetworkView = 148,
    kConfigurableJoint = 153,
};

struct RequiredComponent
{
    int classID;
    int required;
};

// Rules name base classes and direct needs; the rest follows from them. Adding a kConstantForce to
// an empty object asks for a kRigidbody, whose own rule asks for a kTransform, so the three are
// attached in the order 4, 54, 75.
constexpr RequiredComponent kRequiredComponents[] = {
    {kRenderer, kTransform},
    {kMeshFilter, kTransform},
    {kParticleAnimator, kTransform},
    {kEllipsoidParticleEmitter, kTransform},
    {kWorldParticleCollider, kTransform},
    {kCamera, kTransform},
    {kLight, kTransform},
    {kRigidbody, kTransform},
    {kGUIElement, kTransform},
    {kAudioSource, kTransform},
    {kAudioListener, kTransform},
    {kTextMesh, kTransform},
    {kCollider, kTransform},
    {kJoint, kRigidbody},
    {kRenderLayer, kCamera},
    {kConstantForce, kRigidbody},
    {kHalo, kTransform},
};

// Matched by exact ID, unlike the rules above, which spread to derived classes: listing
// kHingeJoint (59) permits several of them but says nothing about kJoint (57). A new derived class
// must be listed itself.
constexpr int kMultipleAllowed[] = {
    kHingeJoint, kFixedJoint, kCharacterJoint, kConfigurableJoint, kAudioSource, kSkybox, kMonoBehaviourClassID,
    kNetworkView,
};

const char* const kEngineNamespace = "QuarnEngine";
const char* const kEngineNamePrefix = "QuarnEngine.";

// What CreatePrimitive needs for one shape: name becomes the game object's name, collider is
// looked up as a component class and mesh as a built-in resource.
struct PrimitiveRecipe
{
    const char* name;
    const char* collider;
    const char* mesh;
};

// Class IDs and the material of the primitives' built-in resources.
constexpr int kMesh = 43;
constexpr int kMaterial = 21;
const char* const kPrimitiveMaterial = "Default-Diffuse.mat";

// Set by the library of mesh filters and renderers.
PrimitiveComponentHooks gPrimitiveHooks;

// The position is the type number CreatePrimitive takes, so 0 is the sphere and 3 the cube; moving
// or inserting a row changes what callers get.
constexpr PrimitiveRecipe kPrimitives[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"},
    {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},
};

// Built on first use, once the class registry is complete, so that declarations
// reach every derived class.
const std::map<int, std::set<int>>& RequiredComponentTable()
{
    static const std::map<int, std::set<int>> table = [] {
        std::map<int, std::set<int>> built;
        for (const RequiredComponent& rule : kRequiredComponents)
        {
            // Sets merge the rules, so a class reached through several rules needs what each of
            // them requires, and a repeated requirement is held once. A class registered after
            // this first use inherits no rule.
            built[rule.classID].insert(rule.required);
            std::vector<int> derived;
            FindAllDerivedClasses(rule.classID, derived, false);
            for (int classID : derived)
                built[classID].insert(rule.required);
        }
        return built;
    }();
    return table;
}

const std::set<int>& MultipleAllowedTable()
{
    static const std::set<int> table(std::begin(kMultipleAllowed), std::end(kMultipleAllowed));
    return table;
}

Component* Refuse(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return nullptr;
}

// Looks the ID up and compares addresses without touching the object, so the pointer may already
// dangle. The ID must have been read while the object was alive: a new object at the same address
// has an ID of its own, so the old ID does not lead to it.
bool IsStillAlive(const Object* object, std::int32_t instanceID)
{
    return FindLoadedObjectByInstanceIDUnlocked(instanceID) == object;
}

bool IsScriptComponent(const Component* component)
{
    return component != nullptr && component->IsDerivedFrom(kMonoBehaviourClassID);
}

// The class of a script component's script; null when it has none or it is unresolved.
MonoClass* ScriptClassOfBehaviour(ScriptComponentServices& services, Component& behaviour)
{
    Object* script = services.GetBehaviourScript(&behaviour);
    return script != nullptr ? services.DescribeScript(script).scriptClass : nullptr;
}

bool GameObjectHasMatchingComponent(ScriptComponentServices& services, GameObject& gameObject, MonoClass* type)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && services.ComponentMatchesScriptClass(component, type))
            return true;
    }
    return false;
}

// Declared ahead because it and AddScriptRequirements call each other; the set of script IDs
// travels through the whole recursion and marks the scripts whose requirements are being added.
Component* AddComponentChecked(GameObject& gameObject, int classID, Object* script, std::string* error,
                               std::set<std::int32_t>& scriptsInProgress);

// Data made before abstract script classes were refused keeps loading as it did.
bool DataRefusesAbstractScripts()
{
    static const std::uint32_t kFirstRefusingVersion = VersionStringToNumber("2.1a1");
    const BuildSettings* settings = GetBuildSettings();
    return settings == nullptr || settings->GetVersionNumber() >= kFirstRefusingVersion;
}

// The message of a script that cannot be added, empty when it can.
std::string CheckScript(ScriptComponentServices* services, Object* script,
                        ScriptComponentServices::ScriptDescription& description)
{
    // An empty result promises the caller three things it then uses without a test of its own: the
    // services, the script and description.scriptClass are not null. The description is filled
    // after this first check, so it means nothing when the check fails.
    if (services == nullptr || script == nullptr)
        return "Can't add script behaviour because the script couldn't be found.";
    description = services->DescribeScript(script);
    const char* name = script->GetName();
    const bool compileErrors = services->HasCompileErrors();
    if (description.state == ScriptComponentServices::kScriptClassNotFound)
    {
        if (compileErrors)
            return FormatString("Can't add script behaviour %s. You need to fix all compile errors in all scripts first!",
                                name);
        return FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class "
                            "defined in the script!",
                            name);
    }
    if (description.state != ScriptComponentServices::kScriptUsable)
    {
        // The editor test comes before the compiling one, so an editor script that is still
        // compiling is reported for its folder, which waiting would not cure.
        if (description.isEditorScript)
            return FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it "
                                "needs to be outside the 'Editor' folder.",
                                name);
        if (description.state == ScriptComponentServices::kScriptCompiling)
            return FormatString("Script %s has not finished compilation yet. Please wait until compilation of the "
                                "script has finished and try again.",
                                name);
        return FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
    if (description.scriptClass == nullptr)
    {
        if (compileErrors)
            return FormatString("Can't add script behaviour '%s'. All scripts need to successfully compile first!", name);
        return FormatString("Can't add script behaviour '%s'. The script needs to derive from MonoBehaviour!", name);
    }
    if (description.classIsAbstract && DataRefusesAbstractScripts())
        return FormatString("Can't add script behaviour '%s'. The script class can't be abstract!", name);
    return std::string();
}

// Adds what the script's class declares as required. Scripts may require each other in
// a cycle; a script whose own requirements are being added is skipped and logged, or
// the additions would never end.
void AddScriptRequirements(ScriptComponentServices& services, GameObject& gameObject, Object& script,
                           MonoClass* scriptClass, std::set<std::int32_t>& scriptsInProgress)
{
    const std::int32_t gameObjectID = gameObject.GetInstanceID();
    for (MonoClass* type : services.GetRequiredComponentTypes(scriptClass))
    {
        // Adding the previous type may have run code that destroyed the game object. The remaining
        // types are then dropped, and AddComponentChecked notices the loss itself before it
        // creates the script's component.
        if (!IsStillAlive(&gameObject, gameObjectID))
            return;
        if (type == nullptr || GameObjectHasMatchingComponent(services, gameObject, type))
            continue;
        std::string error;
        Component* added = nullptr;
        // The namespace decides: a user's own class called Camera lies outside the engine's
        // namespace, gets -1 and is looked for as a script instead of adding the engine's camera.
        const int engineClassID = services.GetClassNamespace(type) == kEngineNamespace
                                      ? ClassIDFromName(services.GetClassName(type))
                                      : -1;
        if (engineClassID != -1 && Object::IsDerivedFromClassID(engineClassID, Component::kClassID))
            added = AddComponentChecked(gameObject, engineClassID, nullptr, &error, scriptsInProgress);
        else
        {
            Object* required = services.FindScriptByClass(type);
            if (required == nullptr)
                continue;
            // If A requires B and B requires A, adding A marks A and then adds B, which marks B
            // and asks for A. A is not on the object yet, because a script is created after its
            // requirements, so the mark is what ends the loop: A is skipped here, B is created,
            // then A.
            if (scriptsInProgress.count(required->GetInstanceID()) != 0)
            {
                ErrorStringAtLine(FormatString("Can't add script behaviour %s required by %s, because the required "
                                               "components of these scripts form a cycle. Skipping it.",
                                               required->GetName(), script.GetName()),
                                  188);
                continue;
            }
            added = AddComponentChecked(gameObject, kMonoBehaviourClassID, required, &error, scriptsInProgress);
        }
        // A requirement that cannot be added is logged and the loop goes on, so this failure alone
        // does not stop the script itself from being added.
        if (added == nullptr)
            ErrorStringAtLine(error, 188);
    }
}

// Works in a fixed order: check the class, add what it requires, check the script, add what that
// requires, then create, attach and reset the component. A refusal returns null, but requirements
// added before it stay on the object. The error text is written on a refusal and left alone on
// success.
Component* AddComponentChecked(GameObject& gameObject, int classID, Object* script, std::string* error,
                               std::set<std::int32_t>& scriptsInProgress)
{
    if (!Object::IsDerivedFromClassID(classID, Component::kClassID))
        return Refuse(error, FormatString("Can't add component because '%s' is not derived from Component.",
                                          ClassIDToString(classID).c_str()));

    // Derived classes count as well, so a component of a derived class blocks the addition of its
    // base; a class in kMultipleAllowed, such as kAudioSource, is let through.
    if (gameObject.CountComponentsDerivedFrom(classID) != 0 && !IsMultipleAllowed(classID))
        return Refuse(error, FormatString("Can't add component '%s' to %s because such a component is already added "
                                          "to the game object!",
                                          ClassIDToString(classID).c_str(), gameObject.GetName()));

    const std::int32_t gameObjectID = gameObject.GetInstanceID();
    for (int required : GetRequiredComponents(classID))
    {
        if (!IsStillAlive(&gameObject, gameObjectID))
            break;
        if (gameObject.CountComponentsDerivedFrom(required) != 0)
            continue;
        std::string requiredError;
        if (AddComponentChecked(gameObject, required, nullptr, &requiredError, scriptsInProgress) == nullptr)
            ErrorStringAtLine(requiredError, 74);
    }

    ScriptComponentServices* services = GetScriptComponentServices();
    if (classID == kMonoBehaviourClassID)
    {
        ScriptComponentServices::ScriptDescription description;
        const std::string refusal = CheckScript(services, script, description);
        if (!refusal.empty())
            return Refuse(error, refusal);
        const std::int32_t scriptID = script->GetInstanceID();
        // Only the call that put the ID in takes it out, so an outer call's mark outlasts the
        // nested ones. Once it is out, the script can be required again by a later addition.
        const bool entered = scriptsInProgress.insert(scriptID).second;
        if (IsStillAlive(&gameObject, gameObjectID))
            AddScriptRequirements(*services, gameObject, *script, description.scriptClass, scriptsInProgress);
        if (entered)
            scriptsInProgress.erase(scriptID);
    }

    // Components added on the way run code that may have destroyed the game object.
    if (!IsStillAlive(&gameObject, gameObjectID))
        return Refuse(error, FormatString("Can't add component '%s' because its game object was destroyed while the "
                                          "components it requires were added.",
                                          ClassIDToString(classID).c_str()));

    Object* created = CreateObjectOfClass(classID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    if (created == nullptr)
        return Refuse(error, FormatString("Can't add component because the component '%s' can't be produced.",
                                          ClassIDToString(classID).c_str()));
    Component* component = static_cast<Component*>(created);
    const std::int32_t componentID = component->GetInstanceID();

    component->Reset();
    gameObject.AddComponentInternal(component);
    // Handlers of the addition may have destroyed the component or its game object.
    if (!IsStillAlive(component, componentID))
        return Refuse(error, FormatString("Can't add component '%s' because it was destroyed while it was added.",
                                          ClassIDToString(classID).c_str()));

    if (classID == kMonoBehaviourClassID)
    {
        // The script is set once the component is on its game object, and the reset is repeated
        // because the earlier one ran before the script was known. The services are not null here,
        // as CheckScript refuses without them.
        services->SetBehaviourScript(component, script);
        component->Reset();
        component->ResetToContext();
        component->AwakeAfterLoad(AwakeMode::Instantiated);
    }
    else
    {
        component->Reset();
        component->ResetToContext();
    }
    // The resets and, for scripts, the awake call came after the previous test, so it is repeated
    // before the component is marked dirty and handed out.
    if (!IsStillAlive(component, componentID))
        return Refuse(error, FormatString("Can't add component '%s' because it was destroyed while it was added.",
                                          ClassIDToString(classID).c_str()));
    component->SetDirty();
    return component;
}

void AddComponentByNameLogged(GameObject& gameObject, const char* name, int line)
{
    std::string error;
    if (AddComponentByName(gameObject, name, &error) == nullptr)
        ErrorStringAtLine(error, line);
}

// Deletes the game object's components in list order, then the game object.
void DeleteGameObjectAndComponents(GameObject& gameObject)
{
    struct Doomed
    {
        Component* component;
        std::int32_t instanceID;
    };
    // Copied together with the IDs before anything is deleted, so changes to the game object's
    // list during the deletions cannot shift the indices of this walk.
    std::vector<Doomed> components;
    components.reserve(static_cast<std::size_t>(gameObject.GetComponentCount()));
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentAtIndex(i))
            components.push_back(Doomed{component, component->GetInstanceID()});
    }
    for (const Doomed& doomed : components)
    {
        // A destructor may take other objects along.
        if (IsStillAlive(doomed.component, doomed.instanceID))
            DeleteObjectWithAllocator(doomed.component);
    }
    DeleteObjectWithAllocator(&gameObject);
}
} // namespace

// The result refers to a static that is not changed once built, so callers may keep the reference;
// a class without rules gets the shared empty set.
const std::set<int>& GetRequiredComponents(int classID)
{
    static const std::set<int> none;
    const std::map<int, std::set<int>>& table = RequiredComponentTable();
    auto found = table.find(classID);
    return found != table.end() ? found->second : none;
}

bool IsMultipleAllowed(int classID)
{
    return MultipleAllowedTable().count(classID) != 0;
}

Component* AddComponent(GameObject& gameObject, int classID, Object* script, std::string* error)
{
    std::set<std::int32_t> scriptsInProgress;
    return AddComponentChecked(gameObject, classID, script, error, scriptsInProgress);
}

// Engine components win over scripts of the same name. A leading engine namespace is cut off
// first, so the prefixed and the bare name lead to the same class. A name whose engine class is no
// component still gets a try as a script before it is refused.
Component* AddComponentByName(GameObject& gameObject, const std::string& name, std::string* error)
{
    std::string className = name;
    if (BeginsWith(className, kEngineNamePrefix))
        className.erase(0, std::char_traits<char>::length(kEngineNamePrefix));

    const int classID = ClassIDFromName(className);
    if (classID != -1 && Object::IsDerivedFromClassID(classID, Component::kClassID))
        return AddComponent(gameObject, classID, nullptr, error);

    if (ScriptComponentServices* services = GetScriptComponentServices())
    {
        if (Object* script = services->FindScriptByClassName(className))
            return AddComponent(gameObject, kMonoBehaviourClassID, script, error);
    }

    if (classID == -1)
        return Refuse(error, FormatString("Can't add component because class '%s' doesn't exist!", className.c_str()));
    return Refuse(error,
                  FormatString("Can't add component because '%s' is not derived from Component.", className.c_str()));
}

bool RemoveComponent(Component& component, std::string* error)
{
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr)
        return true;

    ScriptComponentServices* services = GetScriptComponentServices();
    const int classID = component.GetClassID();
    const bool isScript = IsScriptComponent(&component);
    MonoClass* ownScriptClass =
        isScript && services != nullptr ? ScriptClassOfBehaviour(*services, component) : nullptr;

    std::string dependents;
    const auto addDependent = [&dependents](const std::string& name) {
        if (!dependents.empty())
            dependents += ", ";
        dependents += name;
    };
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int otherClassID = gameObject->GetComponentClassIDAtIndex(i);
        // Looks for this component's class in the other one's rules: with a kCamera (20) and a
        // kRenderLayer (67) on the object, the layer's set holds 20, so the layer is noted as a
        // dependent of the camera.
        if (GetRequiredComponents(otherClassID).count(classID) != 0)
            addDependent(ClassIDToString(otherClassID));

        Component* other = gameObject->GetComponentAtIndex(i);
        MonoClass* otherScriptClass = nullptr;
        if (IsScriptComponent(other) && services != nullptr)
        {
            otherScriptClass = ScriptClassOfBehaviour(*services, *other);
            if (otherScriptClass != nullptr)
            {
                for (MonoClass* type : services->GetRequiredComponentTypes(otherScriptClass))
                {
                    if (type != nullptr && services->ComponentMatchesScriptClass(&component, type))
                        addDependent(services->GetClassName(otherScriptClass) + " (Script)");
                }
            }
        }

        if (isScript)
        {
            // Scripts are of one kind when their script classes are equal, since the class ID does
            // not tell them apart; two scripts whose classes are unresolved, both null, count as
            // equal too.
            if (IsScriptComponent(other) && otherScriptClass == ownScriptClass)
                ++sameKind;
        }
        else if (otherClassID == classID)
            ++sameKind;
    }

    // The count includes the component itself. At 2 the dependents still have the other one, so
    // the removal goes ahead; at 1 this is the last of its kind, and the removal is refused with
    // the dependents' names.
    if (!dependents.empty() && sameKind <= 1)
    {
        if (error != nullptr)
            *error = FormatString("Can't remove %s because %s depends on it", GetComponentDisplayName(component).c_str(),
                                  dependents.c_str());
        return false;
    }
    if (error != nullptr)
        error->clear();
    gameObject->RemoveComponentFromList(&component);
    return true;
}

// The names must be const char* and end with a null pointer, even when there are none, because the
// loop has no other way to find the end. A name that cannot be added is logged and the next one is
// tried.
GameObject& CreateGameObject(const char* name, ...)
{
    Object* created =
        CreateObjectOfClass(GameObject::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    GameObject& gameObject = *static_cast<GameObject*>(created);
    gameObject.Reset();
    gameObject.SetName(name);
    const std::int32_t gameObjectID = gameObject.GetInstanceID();

    // The first name and the others are reported with lines of their own.
    va_list names;
    va_start(names, name);
    int line = 305;
    while (const char* componentName = va_arg(names, const char*))
    {
        // A component's code may have destroyed the game object.
        if (!IsStillAlive(&gameObject, gameObjectID))
            break;
        AddComponentByNameLogged(gameObject, componentName, line);
        line = 316;
    }
    va_end(names);
    return gameObject;
}

void SetPrimitiveComponentHooks(const PrimitiveComponentHooks& hooks)
{
    gPrimitiveHooks = hooks;
}

GameObject* CreatePrimitive(int type)
{
    if (type < 0 || type >= static_cast<int>(std::size(kPrimitives)))
        return nullptr;
    const PrimitiveRecipe& recipe = kPrimitives[type];
    // The transform is not named: the rule for kMeshFilter (33) asks for kTransform (4) and brings
    // it in with the first component. The final null ends the name list.
    GameObject& gameObject = CreateGameObject(recipe.name, "MeshFilter", recipe.collider, "MeshRenderer", nullptr);
    if (gPrimitiveHooks.setSharedMesh != nullptr)
        gPrimitiveHooks.setSharedMesh(gameObject, GetBuiltinResources().GetResource(kMesh, recipe.mesh));
    // Reset again so that the collider fits the mesh it now has.
    if (Component* collider = gameObject.GetComponentByClassID(kCollider))
    {
        collider->Reset();
        collider->ResetToContext();
    }
    if (gPrimitiveHooks.setMaterial != nullptr)
        gPrimitiveHooks.setMaterial(gameObject, GetBuiltinResources().GetResource(kMaterial, kPrimitiveMaterial));
    return &gameObject;
}

GameObject* FindGameObjectWithTag(int tag)
{
    // Walks the tagged list of the active game objects, so inactive ones are not found; with
    // several matches the first in list order wins.
    for (GameObject& gameObject : *GameObject::GetActiveGameObjectLists().tagged)
    {
        if (gameObject.GetTag() == tag)
            return &gameObject;
    }
    return nullptr;
}

// Appends to out without clearing it, so the results of earlier calls stay in front.
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& out)
{
    for (GameObject& gameObject : *GameObject::GetActiveGameObjectLists().tagged)
    {
        if (gameObject.GetTag() == tag)
            out.push_back(&gameObject);
    }
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // The IDs are gathered first, so deliveries cannot disturb the walk; a game object created by
    // a delivery is not in the list and misses this message.
    std::vector<std::int32_t> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects);
    for (std::int32_t instanceID : gameObjects)
    {
        // Earlier deliveries may have destroyed or deactivated it.
        Object* object = FindLoadedObjectByInstanceIDUnlocked(instanceID);
        if (object == nullptr || !object->IsDerivedFrom(GameObject::kClassID))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActive())
            gameObject->SendMessageToComponents(message, data);
    }
}

// For other classes than scripts the script argument is ignored. For scripts the first component
// in list order whose class is the script's class or a subclass of it is returned; an unresolved
// script class gives null.
Component* GetComponentOfClassOrScript(GameObject& gameObject, int classID, Object* script)
{
    if (classID != kMonoBehaviourClassID)
        return gameObject.GetComponentByClassID(classID);

    ScriptComponentServices* services = GetScriptComponentServices();
    if (services == nullptr || script == nullptr)
        return nullptr;
    MonoClass* scriptClass = services->DescribeScript(script).scriptClass;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), kMonoBehaviourClassID))
            continue;
        Component* component = gameObject.GetComponentAtIndex(i);
        if (!IsScriptComponent(component))
            continue;
        MonoClass* instanceClass = services->GetBehaviourInstanceClass(component);
        if (instanceClass != nullptr && services->IsSameOrSubclass(instanceClass, scriptClass))
            return component;
    }
    return nullptr;
}

Component* DynamicCastToMonoBehaviour(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(kMonoBehaviourClassID))
        return nullptr;
    return static_cast<Component*>(object);
}

std::string GetComponentDisplayName(Component& component)
{
    ScriptComponentServices* services = GetScriptComponentServices();
    // A script component is shown under its script's name, as in "Player (Script)"; one without a
    // script falls back to its class name.
    if (services != nullptr && IsScriptComponent(&component))
    {
        if (Object* script = services->GetBehaviourScript(&component))
            return std::string(script->GetName()) + " (Script)";
    }
    return component.GetClassName();
}

bool DestroyGameObjectHierarchyImmediate(GameObject& root)
{
    // Children before their parent, as a recursion would take them, but with an explicit
    // stack: data may hold hierarchies far deeper than the call stack allows. Only
    // children that name their parent back are followed, and each object is taken once,
    // so damaged data cannot loop. Objects are told apart by instance ID, not address: a
    // child still in its file is loaded during the walk, possibly into the memory of one
    // deleted a moment before, and must not pass for it.
    struct Frame
    {
        GameObject* gameObject;
        Transform* transform;
        int nextChild;
    };
    // Held for the whole walk; the body has no early return, and a new one would have to leave the
    // lock first.
    EnterObjectLock();
    std::unordered_set<std::int32_t> visited;
    std::vector<Frame> pending;
    Transform* rootTransform = root.QueryComponent<Transform>();
    visited.insert(root.GetInstanceID());
    if (rootTransform != nullptr)
        visited.insert(rootTransform->GetInstanceID());
    pending.push_back(Frame{&root, rootTransform, 0});
    while (!pending.empty())
    {
        // A push_back may move the frames, so top must not be used after one: the branch that
        // pushes goes straight on to the next round. For a chain of A, its child B and B's child
        // C, the stack grows to three frames, then C, B and A are deleted in that order.
        Frame& top = pending.back();
        if (top.transform != nullptr && top.nextChild < top.transform->GetChildCount())
        {
            Transform* parent = top.transform;
            Transform* child = parent->GetChild(top.nextChild++);
            if (child == nullptr || !child->NamesFather(parent) || !visited.insert(child->GetInstanceID()).second)
                continue;
            GameObject* gameObject = child->GetGameObject();
            if (gameObject == nullptr || !visited.insert(gameObject->GetInstanceID()).second)
                continue;
            pending.push_back(Frame{gameObject, child, 0});
            continue;
        }
        // Copied out because pop_back destroys the frame that top refers to.
        GameObject* done = top.gameObject;
        pending.pop_back();
        DeleteGameObjectAndComponents(*done);
    }
    LeaveObjectLock();
    return true;
}
