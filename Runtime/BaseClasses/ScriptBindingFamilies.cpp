/*
 * Keeps the script runtime's internal calls in one list per family and hands them over on request.
 * Subsystems append their pairs through AddInternalCalls, the runtime installs its callback
 * through SetInternalCallRegistration, and a registrar then walks its family's list and passes
 * each pair to that callback. The callback has to be in place before the registrars run, and a
 * call added after its family's registrar has run reaches the runtime only when that registrar
 * runs again.
 */
#include "Runtime/BaseClasses/ScriptBindingFamilies.h"

#include <array>
#include <vector>

namespace
{
// clang-format off
constexpr ScriptBindingFamily kScriptBindingFamilies[] = {
    {kBaseClassBindings, "RegisterBaseClassInternalCalls", &RegisterBaseClassInternalCalls, "base classes", 307,
     "Object, GameObject, Component, Behaviour, Transform, MonoBehaviour, Input, Time, LayerMask, Application, "
     "AudioClip, AudioListener, AudioSource, Debug, Random, PlayerPrefs, SystemInfo, Coroutine, ScriptableObject, "
     "AssetUtility, RefCounted, Resources, AsyncOperation, AssetBundle, Profiler"},
    {kAnimationsBindings, "RegisterAnimationsInternalCalls", &RegisterAnimationsInternalCalls, "animations", 96,
     "AnimationEvent, AnimationClip, AnimationCurve, Animation, AnimationState"},
    {kGraphicsBindings, "RegisterGraphicsInternalCalls", &RegisterGraphicsInternalCalls, "graphics", 518,
     "Light, RenderSettings, QualitySettings, Camera, Shader, Texture, Texture2D, Cubemap, MeshFilter, Mesh, "
     "SkinnedMeshRenderer, Material, LensFlare, Renderer, Projector, Skybox, TextMesh, ParticleEmitter, "
     "ParticleAnimator, TrailRenderer, ParticleRenderer, LineRenderer, MaterialPropertyBlock, Graphics, "
     "LightmapSettings, GeometryUtility, Screen, RenderTexture, MovieTexture, GL, GUIElement, GUITexture, GUIText, "
     "Font, GUILayer"},
    {kGUIBindings, "RegisterGUIInternalCalls", &RegisterGUIInternalCalls, "immediate GUI", 7, "GUI"},
    {kGUIUtilityBindings, "RegisterGUIUtilityInternalCalls", &RegisterGUIUtilityInternalCalls, "GUI utilities", 33,
     "IDList, GUIUtility, GUIStyle, GUISettings, GUIClip"},
    {kGizmosBindings, "RegisterGizmosInternalCalls", &RegisterGizmosInternalCalls, "gizmos and events", 15,
     "Gizmos, Event"},
    {kMathBindings, "RegisterMathInternalCalls", &RegisterMathInternalCalls, "maths", 26,
     "Vector3, Quaternion, Matrix4x4, Bounds, Mathf"},
    {kNetworkingBindings, "RegisterNetworkingInternalCalls", &RegisterNetworkingInternalCalls, "networking", 107,
     "NetworkPlayer, NetworkViewID, Ping, NetworkView, Network, BitStream, MasterServer"},
    {kPhysicsBindings, "RegisterPhysicsInternalCalls", &RegisterPhysicsInternalCalls, "physics", 281,
     "Physics, Rigidbody, Joint, HingeJoint, SpringJoint, CharacterJoint, ConfigurableJoint, ConstantForce, "
     "Collider, BoxCollider, SphereCollider, MeshCollider, CapsuleCollider, RaycastCollider, WheelCollider, "
     "RaycastHit, PhysicMaterial, CharacterController"},
    {kTextAssetBindings, "RegisterTextAssetInternalCalls", &RegisterTextAssetInternalCalls, "text assets", 2,
     "TextAsset"},
    {kTerrainBindings, "RegisterTerrainInternalCalls", &RegisterTerrainInternalCalls, "terrain", 106,
     "TerrainCollider, TerrainRenderer, DetailRenderer, TerrainData, TreeRenderer"},
    {kUtilsBindings, "RegisterUtilsInternalCalls", &RegisterUtilsInternalCalls, "utilities", 31, "WWW, Caching"},
};
// clang-format on

InternalCallRegistration gInternalCallRegistration = nullptr;

// Filled by the subsystems' static initialisers, so it is made on first use.
std::array<std::vector<InternalCall>, kScriptBindingFamilyCount>& FamilyCalls()
{
    // An array at namespace scope could still be unconstructed when another file's initialiser
    // adds to it. This one is never deleted, so the lists also outlast static destructors.
    static auto* calls = new std::array<std::vector<InternalCall>, kScriptBindingFamilyCount>();
    return *calls;
}

void RegisterFamily(ScriptBindingFamilyID family)
{
    // The pairs stay in their list, so a later run with a callback installed still delivers them.
    if (gInternalCallRegistration == nullptr)
        return;
    // The list is read, not emptied: a second run passes the same pairs again, in the order they
    // were added.
    for (const InternalCall& call : FamilyCalls()[family])
        gInternalCallRegistration(call.name, call.function);
}
} // namespace

std::span<const ScriptBindingFamily> GetScriptBindingFamilies()
{
    // A view of the constant table, valid for the whole run.
    return kScriptBindingFamilies;
}

void SetInternalCallRegistration(InternalCallRegistration registration)
{
    // Only stores the callback; calls already added are not passed on until a registrar runs.
    gInternalCallRegistration = registration;
}

void AddInternalCalls(ScriptBindingFamilyID family, std::span<const InternalCall> calls)
{
    // The ID indexes the array directly, so anything outside 0 to 11, the count enumerator 12
    // included, must stop here.
    if (family < 0 || family >= kScriptBindingFamilyCount)
        return;
    std::vector<InternalCall>& list = FamilyCalls()[family];
    // Copies the pairs but not the text they point to, so the span itself may be temporary while
    // the names must stay. Duplicates are kept: 3 calls added to a list of 4 make 7, whatever
    // their names.
    list.insert(list.end(), calls.begin(), calls.end());
}

int GetInternalCallCount(ScriptBindingFamilyID family)
{
    if (family < 0 || family >= kScriptBindingFamilyCount)
        return 0;
    // Counts what has been added, not the table's callCount: the GUI family, listed with 7,
    // answers 0 until a subsystem adds to it.
    return static_cast<int>(FamilyCalls()[family].size());
}

// Each registrar fixes one family ID, which gives the table plain functions without arguments to
// point to.
void RegisterBaseClassInternalCalls() { RegisterFamily(kBaseClassBindings); }
void RegisterAnimationsInternalCalls() { RegisterFamily(kAnimationsBindings); }
void RegisterGraphicsInternalCalls() { RegisterFamily(kGraphicsBindings); }
void RegisterGUIInternalCalls() { RegisterFamily(kGUIBindings); }
void RegisterGUIUtilityInternalCalls() { RegisterFamily(kGUIUtilityBindings); }
void RegisterGizmosInternalCalls() { RegisterFamily(kGizmosBindings); }
void RegisterMathInternalCalls() { RegisterFamily(kMathBindings); }
void RegisterNetworkingInternalCalls() { RegisterFamily(kNetworkingBindings); }
void RegisterPhysicsInternalCalls() { RegisterFamily(kPhysicsBindings); }
void RegisterTextAssetInternalCalls() { RegisterFamily(kTextAssetBindings); }
void RegisterTerrainInternalCalls() { RegisterFamily(kTerrainBindings); }
void RegisterUtilsInternalCalls() { RegisterFamily(kUtilsBindings); }
