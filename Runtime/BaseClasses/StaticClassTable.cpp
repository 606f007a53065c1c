/*
 * Describes engine classes as a constant table in ascending class ID and, during static
 * initialisation, hands the callbacks of each row that has a register hook to
 * RegisterClassCallbacks. Rows without one are plain data, yet the two query functions return them
 * just the same. Lookup by ID is a binary search over the same array, so the order of the rows is
 * part of the code's correctness and not a matter of layout. LinkStaticClassTable has no effect at
 * run time; its purpose is to be referred to, so that a linker taking members out of a static
 * library also takes this one and its initialiser.
 */
#include "Runtime/BaseClasses/StaticClassTable.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"

#include <algorithm>

namespace
{
// Short names that keep a table row on one line. The values are bit flags and can be joined:
// PhysicsManager's I | C is 1 | 2 = 3. They only describe a class; the initialiser below goes by
// the callback pointers and does not look at them.
constexpr int N = StaticClassEntry::kNoHooks;
constexpr int I = StaticClassEntry::kInitializeHook;
constexpr int C = StaticClassEntry::kCleanupHook;

// Gives the address of T's register function as a constant expression, which the constexpr table
// needs. T must be a complete type here, so a row that uses Register also needs its class's header
// among the includes above.
template <class T>
constexpr ClassCallback Register()
{
    // Taking the address calls nothing: the function runs when whoever holds the callback decides
    // to.
    return &T::RegisterClass;
}

// By class ID. The last three columns are the landed class's hooks.
constexpr StaticClassEntry kStaticClassTable[] = {
    {1, "GameObject", 18, false, N, Register<GameObject>(), nullptr, nullptr},
    {2, "Component", 18, false, N, Register<Component>(), nullptr, nullptr},
    {3, "LevelGameManager", 9, true, N, Register<LevelGameManager>(), nullptr, nullptr},
    {4, "Transform", 2, false, N, Register<Transform>(), nullptr, nullptr},
    {5, "TimeManager", 6, false, N, nullptr, nullptr, nullptr},
    {6, "GlobalGameManager", 9, true, N, Register<GlobalGameManager>(), nullptr, nullptr},
    {7, "BehaviourManager", 34, false, N, nullptr, nullptr, nullptr},
    {8, "Behaviour", 2, true, N, nullptr, nullptr, nullptr},
    {9, "GameManager", 18, true, N, Register<GameManager>(), nullptr, nullptr},
    {11, "AudioManager", 6, false, N, nullptr, nullptr, nullptr},
    {12, "ParticleAnimator", 2, false, N, nullptr, nullptr, nullptr},
    {13, "InputManager", 6, false, N, nullptr, nullptr, nullptr},
    {15, "EllipsoidParticleEmitter", 88, false, N, nullptr, nullptr, nullptr},
    {16, "Filter", 2, true, N, nullptr, nullptr, nullptr},
    {17, "Pipeline", 2, false, N, nullptr, nullptr, nullptr},
    {18, "EditorExtension", 0, false, N, Register<EditorExtension>(), nullptr, nullptr},
    {20, "Camera", 8, false, I, nullptr, nullptr, nullptr},
    {21, "Material", 130, false, N, nullptr, nullptr, nullptr},
    {23, "MeshRenderer", 25, false, I, nullptr, nullptr, nullptr},
    {25, "Renderer", 2, true, I, nullptr, nullptr, nullptr},
    {26, "ParticleRenderer", 25, false, N, nullptr, nullptr, nullptr},
    {27, "Texture", 130, true, N, nullptr, nullptr, nullptr},
    {28, "Texture2D", 27, false, N, nullptr, nullptr, nullptr},
    {29, "Scene", 3, false, N, nullptr, nullptr, nullptr},
    {30, "RenderManager", 6, false, N, nullptr, nullptr, nullptr},
    {31, "PipelineManager", 3, false, N, nullptr, nullptr, nullptr},
    {33, "MeshFilter", 2, false, I, nullptr, nullptr, nullptr},
    {34, "BaseBehaviourManager", 3, true, N, nullptr, nullptr, nullptr},
    {35, "LateBehaviourManager", 34, false, N, nullptr, nullptr, nullptr},
    {43, "Mesh", 130, false, N, nullptr, nullptr, nullptr},
    {45, "Skybox", 67, false, N, nullptr, nullptr, nullptr},
    {46, "FixedBehaviourManager", 34, false, N, nullptr, nullptr, nullptr},
    {47, "QualitySettings", 6, false, N, nullptr, nullptr, nullptr},
    {48, "Shader", 49, false, N, nullptr, nullptr, nullptr},
    {49, "TextAsset", 130, false, N, nullptr, nullptr, nullptr},
    {52, "NotificationManager", 6, false, N, nullptr, nullptr, nullptr},
    {54, "Rigidbody", 2, false, I, nullptr, nullptr, nullptr},
    {55, "PhysicsManager", 6, false, I | C, nullptr, nullptr, nullptr},
    {56, "Collider", 2, true, I, nullptr, nullptr, nullptr},
    {57, "Joint", 2, true, N, nullptr, nullptr, nullptr},
    {59, "HingeJoint", 57, false, N, nullptr, nullptr, nullptr},
    {63, "UpdateManager", 34, false, N, nullptr, nullptr, nullptr},
    {64, "MeshCollider", 56, false, I, nullptr, nullptr, nullptr},
    {65, "BoxCollider", 56, false, I, nullptr, nullptr, nullptr},
    {67, "RenderLayer", 8, true, N, nullptr, nullptr, nullptr},
    {71, "AnimationManager", 6, false, N, nullptr, nullptr, nullptr},
    {74, "AnimationClip", 130, false, I, nullptr, nullptr, nullptr},
    {75, "ConstantForce", 8, false, N, nullptr, nullptr, nullptr},
    {76, "WorldParticleCollider", 2, false, N, nullptr, nullptr, nullptr},
    {78, "TagManager", 6, false, N, Register<TagManager>(), nullptr, nullptr},
    {81, "AudioListener", 8, false, N, nullptr, nullptr, nullptr},
    {82, "AudioSource", 8, false, N, nullptr, nullptr, nullptr},
    {83, "AudioClip", 130, false, N, nullptr, nullptr, nullptr},
    {84, "RenderTexture", 27, false, N, nullptr, nullptr, nullptr},
    {87, "MeshParticleEmitter", 88, false, N, nullptr, nullptr, nullptr},
    {88, "ParticleEmitter", 2, true, N, nullptr, nullptr, nullptr},
    {89, "Cubemap", 28, false, N, nullptr, nullptr, nullptr},
    {92, "GUILayer", 67, false, N, nullptr, nullptr, nullptr},
    {93, "TextureRect", 28, false, N, nullptr, nullptr, nullptr},
    {94, "ScriptMapper", 6, false, N, nullptr, nullptr, nullptr},
    {96, "TrailRenderer", 25, false, I, nullptr, nullptr, nullptr},
    {98, "DelayedCallManager", 6, false, N, nullptr, nullptr, nullptr},
    {102, "TextMesh", 2, false, I, nullptr, nullptr, nullptr},
    {104, "RenderSettings", 3, false, I, nullptr, nullptr, nullptr},
    {108, "Light", 8, false, I, nullptr, nullptr, nullptr},
    {109, "CGProgram", 49, false, N, nullptr, nullptr, nullptr},
    {111, "Animation", 8, false, I, nullptr, nullptr, nullptr},
    {114, "MonoBehaviour", 8, false, I, nullptr, nullptr, nullptr},
    {115, "MonoScript", 49, false, N, nullptr, nullptr, nullptr},
    {116, "MonoManager", 6, false, N, nullptr, nullptr, nullptr},
    {117, "Texture3D", 28, false, N, nullptr, nullptr, nullptr},
    {119, "Projector", 8, false, I, nullptr, nullptr, nullptr},
    {120, "LineRenderer", 25, false, I, nullptr, nullptr, nullptr},
    {121, "Flare", 130, false, N, nullptr, nullptr, nullptr},
    {122, "Halo", 8, false, I, nullptr, nullptr, nullptr},
    {123, "LensFlare", 8, false, I, nullptr, nullptr, nullptr},
    {124, "FlareLayer", 67, false, N, nullptr, nullptr, nullptr},
    {125, "HaloLayer", 67, false, N, nullptr, nullptr, nullptr},
    {127, "HaloManager", 3, false, N, nullptr, nullptr, nullptr},
    {128, "Font", 130, false, N, nullptr, nullptr, nullptr},
    {129, "PlayerSettings", 6, false, N, nullptr, nullptr, nullptr},
    {130, "NamedObject", 18, true, N, Register<NamedObject>(), nullptr, nullptr},
    {131, "GUITexture", 133, false, C, nullptr, nullptr, nullptr},
    {132, "GUIText", 133, false, N, nullptr, nullptr, nullptr},
    {133, "GUIElement", 8, true, N, nullptr, nullptr, nullptr},
    {134, "PhysicMaterial", 130, false, N, nullptr, nullptr, nullptr},
    {135, "SphereCollider", 56, false, I, nullptr, nullptr, nullptr},
    {136, "CapsuleCollider", 56, false, I, nullptr, nullptr, nullptr},
    {137, "SkinnedMeshRenderer", 25, false, I, nullptr, nullptr, nullptr},
    {138, "FixedJoint", 57, false, N, nullptr, nullptr, nullptr},
    {140, "RaycastCollider", 56, false, I, nullptr, nullptr, nullptr},
    {141, "BuildSettings", 6, false, N, nullptr, nullptr, nullptr},
    {142, "AssetBundle", 130, false, N, nullptr, nullptr, nullptr},
    {143, "CharacterController", 56, false, I, nullptr, nullptr, nullptr},
    {144, "CharacterJoint", 57, false, N, nullptr, nullptr, nullptr},
    {145, "SpringJoint", 57, false, N, nullptr, nullptr, nullptr},
    {146, "WheelCollider", 56, false, I, nullptr, nullptr, nullptr},
    {147, "ResourceManager", 6, false, N, nullptr, nullptr, nullptr},
    {148, "NetworkView", 8, false, I, nullptr, nullptr, nullptr},
    {149, "NetworkManager", 6, false, N, nullptr, nullptr, nullptr},
    {150, "PreloadData", 130, false, N, nullptr, nullptr, nullptr},
    {152, "MovieTexture", 27, false, N, nullptr, nullptr, nullptr},
    {153, "ConfigurableJoint", 57, false, N, nullptr, nullptr, nullptr},
    {154, "TerrainCollider", 56, false, I, nullptr, nullptr, nullptr},
    {155, "MasterServerInterface", 6, false, N, nullptr, nullptr, nullptr},
    {156, "TerrainData", 130, false, N, nullptr, nullptr, nullptr},
    {157, "LightmapSettings", 3, false, N, nullptr, nullptr, nullptr},
};

// Before the entry point: the hooks of every landed class, stored by class ID.
const bool gStaticClassHooksStored = [] {
    // Rows are handed over in ID order, which is not base before derived: GameObject (1) goes in
    // ahead of its base EditorExtension (18). Only callbacks are passed at this point, together
    // with the ID they belong to. The table itself is constant-initialised, so it is complete
    // before this loop can run.
    for (const StaticClassEntry& entry : kStaticClassTable)
    {
        // A null register hook marks a row that is data only, and it is skipped. The initialize
        // and cleanup pointers are passed on even when null, as they are in the rows that register
        // here.
        if (entry.registerClass != nullptr)
            RegisterClassCallbacks(entry.classID, entry.registerClass, entry.initialize, entry.cleanup);
    }
    // The value carries no information; the constant exists so that its initialiser runs once
    // while this translation unit is initialised. The language leaves the order against other
    // translation units open, so code in their static initialisers cannot count on the hooks being
    // stored yet.
    return true;
}();
} // namespace

// The span refers to the static array itself, so nothing is copied, the caller frees nothing and
// the rows stay valid for the whole process. They come in ascending class ID, including the rows
// that have no callbacks.
std::span<const StaticClassEntry> GetStaticClassTable()
{
    return kStaticClassTable;
}

// Needs the rows strictly ascending by ID: one inserted out of place could make the search miss
// IDs that are in the table. The pointer handed back refers to static data and stays valid.
const StaticClassEntry* FindStaticClassEntry(int classID)
{
    // Finds the first row whose ID is not below the one asked for, which need not be a match.
    // Asking for 10 stops at the AudioManager row, 11, because the table goes from 9 straight to
    // 11.
    auto found = std::lower_bound(std::begin(kStaticClassTable), std::end(kStaticClassTable), classID,
                                  [](const StaticClassEntry& entry, int id) { return entry.classID < id; });
    // The end test has to come first: an ID above the last row's 157 leaves no row to read. The
    // comparison after it turns away gaps such as 10.
    if (found == std::end(kStaticClassTable) || found->classID != classID)
        return nullptr;
    // Turns the iterator into a plain pointer to the row.
    return &*found;
}

// The body only mentions the constant so that it counts as used. The hooks were stored by the
// initialiser above, so calling this again, or not at all, changes nothing at run time.
void LinkStaticClassTable()
{
    (void)gStaticClassHooksStored;
}
