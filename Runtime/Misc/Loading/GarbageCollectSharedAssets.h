#pragma once
// Unloading unreferenced assets: a mark-and-sweep over every live engine object. The
// roots are the scene's run-time game objects, objects with hide flag 4 (they survive
// scene changes), asset bundles and the managers; references are followed through each
// object's reference-visiting transfer. Objects that only scripts still hold survive
// when asked, after a collection of the script heap shows which script objects live.
// Unreachable objects of data files are deleted and read again on their next use.
//
// Runs on the main thread while the preload manager's integration lock is held, so the
// loading thread adds no objects meanwhile; the sweep also holds the object lock.

#include <string>

class Object;
class ScriptWrapper;

// What the pass needs of script components beyond the script runtime's services (which
// collect the script heap); missing entries are skipped.
struct UnusedAssetsScriptHooks
{
    // A script component's script instance becomes the given wrapper (null: none).
    void (*setScriptInstance)(Object* behaviour, ScriptWrapper* instance) = nullptr;
    // Drops the script component's instance and makes a new one for its script.
    void (*createScriptInstance)(Object* behaviour) = nullptr;
    // The class name of the component's script; empty when it has none.
    std::string (*getScriptClassName)(Object* behaviour) = nullptr;
};

const UnusedAssetsScriptHooks& GetUnusedAssetsScriptHooks();
void SetUnusedAssetsScriptHooks(const UnusedAssetsScriptHooks& hooks);

// loadReferences: a reference to an object that is not in memory loads it, so that its
// own references are followed; else only objects in memory are marked.
// keepScriptReachable: objects whose script wrappers survive the script-heap collection
// are kept, together with what they refer to.
void GarbageCollectUnusedAssets(bool loadReferences, bool keepScriptReachable);
