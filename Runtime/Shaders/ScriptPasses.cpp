/*
 * Drives script passes by sending named messages to a script object through registered function
 * pointers. Each function that sends a message first runs PrepareScriptObject, and sends only when
 * that succeeds. ApplyScriptPass also remembers its pass in gCurrentScriptPass and queues
 * CleanupScriptPass, which uses that pointer when the next pass is applied.
 */
#include "Runtime/Shaders/ScriptPasses.h"

#include "External/vexil/Library/ShaderPassKinds.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/RenderRegistry/BaseRenderer.h"
#include "Runtime/RenderRegistry/VisibleRecords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kScriptObjectHideFlags = 13;

ScriptPassScripting gScripting;
// The script pass whose "OnCleanup" is pending.
ScriptPass* gCurrentScriptPass = nullptr;

// A creation that answers 0 leaves the ID at 0, so the next message tries again.
bool PrepareScriptObject(ScriptPass& pass, bool withRenderer)
{
    if (pass.scriptObject == 0 && gScripting.createScriptObject != nullptr)
    {
        pass.scriptObject = gScripting.createScriptObject(pass.scriptName);
        if (Object* object = DereferencePPtr(pass.scriptObject))
            object->SetHideFlags(kScriptObjectHideFlags);
    }
    if (pass.scriptObject == 0 || gScripting.setPassObjects == nullptr)
        return false;
    Object* renderer = nullptr;
    if (withRenderer)
    {
        BaseRenderer* drawn = GetCurrentRenderedRenderer();
        // One-frame draws have no component a script could hold.
        if (drawn != nullptr && !drawn->IsDrawOnce())
            renderer = dynamic_cast<Object*>(drawn);
    }
    return gScripting.setPassObjects(pass.scriptObject, GetLastSetPass().material, renderer);
}

int SendMessage(ScriptPass& pass, const char* message)
{
    return gScripting.sendMessage != nullptr ? gScripting.sendMessage(pass.scriptObject, message)
                                             : kScriptPassMissing;
}

void CleanupScriptPass()
{
    ScriptPass* pass = gCurrentScriptPass;
    if (pass != nullptr && PrepareScriptObject(*pass, true))
        SendMessage(*pass, "OnCleanup");
    gCurrentScriptPass = nullptr;
}
} // namespace

void SetScriptPassScripting(const ScriptPassScripting& scripting)
{
    gScripting = scripting;
}

bool IsScriptPassSupported(ScriptPass& pass)
{
    if (!PrepareScriptObject(pass, false))
        return false;
    return SendMessage(pass, "OnIsSupported") != kScriptPassFalse;
}

void ScriptPassBecameVisible(ScriptPass& pass, bool visible)
{
    if (PrepareScriptObject(pass, true))
        SendMessage(pass, visible ? "OnBecameVisible" : "OnBecameInvisible");
}

bool ApplyScriptPass(ScriptPass& pass)
{
    // This replaces any stored callback without running it, so an earlier cleanup must have run by
    // now; Shader::SetPass does that before it applies a pass.
    SetPendingPassCallback(CleanupScriptPass);
    gCurrentScriptPass = &pass;
    if (!PrepareScriptObject(pass, true))
        return false;
    // A missing method answers -1, which is neither true nor false: here it counts as not drawn,
    // in IsScriptPassSupported as supported.
    return SendMessage(pass, "OnApply") == kScriptPassTrue;
}

void ScriptPassDestroyed(ScriptPass& pass)
{
    // The cleanup callback may still be queued; with the pointer cleared it does nothing instead
    // of reaching a dead pass.
    if (gCurrentScriptPass == &pass)
        gCurrentScriptPass = nullptr;
    if (Object* object = DereferencePPtr(pass.scriptObject))
        DestroySingleObject(object);
    pass.scriptObject = 0;
}
