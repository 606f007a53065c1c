#pragma once
// What script passes do: a pass that leaves its work to a script object of a
// ScriptableObject class named in the shader. The object is made on first need with hide
// flags 13, owned by the pass and destroyed with it. Before each message the object's
// third and fourth fields (the first two after the engine object's own) receive the
// material of the last set pass and the renderer being drawn; the messages are
// "OnIsSupported", "OnBecameVisible", "OnBecameInvisible", "OnApply" and "OnCleanup",
// the last sent before the next pass is applied. Main thread only.

#include <cstdint>
#include <string>

class Object;
class ScriptPass;

// What the passes need of the script runtime, which registers it at start-up. Without it
// no script object can be made and script passes are unsupported.
struct ScriptPassScripting
{
    // A new script object for the ScriptableObject class of that name: its instance ID,
    // or 0 after logging why there is none.
    std::int32_t (*createScriptObject)(const std::string& className) = nullptr;
    // Writes the script wrappers of the material and the renderer (null: none) into the
    // object's third and fourth fields. False when the object has no managed instance, or
    // (logged) when those fields cannot hold the wrappers.
    bool (*setPassObjects)(std::int32_t scriptObject, Object* material, Object* renderer) = nullptr;
    // Calls the method of that name without arguments: kMissing when the script has none,
    // otherwise whether it answered a boxed true.
    int (*sendMessage)(std::int32_t scriptObject, const char* message) = nullptr;
};
enum ScriptPassAnswer
{
    kScriptPassFalse = 0,
    kScriptPassTrue = 1,
    kScriptPassMissing = -1,
};
void SetScriptPassScripting(const ScriptPassScripting& scripting);

// "OnIsSupported"'s answer; true when the script lacks it.
bool IsScriptPassSupported(ScriptPass& pass);
void ScriptPassBecameVisible(ScriptPass& pass, bool visible);
// "OnApply"'s answer, which says whether the renderer draws its geometry with this pass;
// false when the script lacks it. Leaves "OnCleanup" for the next pass application.
bool ApplyScriptPass(ScriptPass& pass);
void ScriptPassDestroyed(ScriptPass& pass);
