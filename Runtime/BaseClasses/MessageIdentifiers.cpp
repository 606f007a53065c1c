/*
 * Defines the engine's message identifiers, each of which adds itself to the global list as its
 * constructor runs during static initialisation. The 43 declarations yield 38 distinct names
 * outside the notifications: one carries the notification bit and four repeat an earlier name.
 * Senders and handlers refer to these objects, while the name text decides which declarations
 * belong together.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"

// Declaration order is the order of the global identifier list, so it is kept as one
// table in one file. Pointer parameters name the class registry's pointer type name.

namespace
{
constexpr int kNone = MessageOption::None;
constexpr int kScript = MessageOption::ScriptVisible;
constexpr int kNotification = MessageOption::Notification;
} // namespace

// clang-format off
MessageIdentifier kLayersChanged("OnLayersChanged", kNone);
// The notification bit keeps this name out of the numbered messages, so its messageID stays -1.
MessageIdentifier kDestroyedComponent("OnDestroyedComponent", kNotification);
MessageIdentifier kDidAddComponent("OnDidAddComponent", kNone, "Component*");
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", kNone, "Component*");
MessageIdentifier kPreCull("OnPreCull", kScript);
MessageIdentifier kPostRender("OnPostRender", kScript);
MessageIdentifier kPreRender("OnPreRender", kScript);
MessageIdentifier kBecameVisible("OnBecameVisible", kScript);
MessageIdentifier kBecameInvisible("OnBecameInvisible", kScript);
MessageIdentifier kWillRenderObject("OnWillRenderObject", kScript);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", kScript, "MonoObjectPtr");
MessageIdentifier kControllerControllerHit("OnControllerControllerHit", kScript, "MonoObjectPtr");
// Sorts ahead of the other names in this table, because 'F' comes before the 'O' of "On" in byte
// order; its place in the table has no effect on that.
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", kNone);
MessageIdentifier kTriggerEnter("OnTriggerEnter", kScript, "Collider*");
MessageIdentifier kTriggerExit("OnTriggerExit", kScript, "Collider*");
MessageIdentifier kTriggerStay("OnTriggerStay", kScript, "Collider*");
MessageIdentifier kCollisionEnter("OnCollisionEnter", kScript, "Collision*");
MessageIdentifier kCollisionExit("OnCollisionExit", kScript, "Collision*");
MessageIdentifier kCollisionStay("OnCollisionStay", kScript, "Collision*");
// The text matches what MessageParameterTypeName gives for float. The value travels as its bits,
// so 1.0f is sent as 0x3F800000 and must be read back with GetData<float>, not as an int.
MessageIdentifier kJointBreak("OnJointBreak", kScript, "float");
MessageIdentifier kDidModifyMeshValidity("OnDidModifyMeshValidity", kNone);
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete", kNone);
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds", kNone);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", kNone);
MessageIdentifier kParticleCollision("OnParticleCollision", kScript, "GameObject*");
MessageIdentifier kTransformChanged("OnTransformChanged", kNone, "int");
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", kScript, "int");
// Read back as data != 0, so any nonzero value arrives as true.
MessageIdentifier kApplicationPause("OnApplicationPause", kScript, "bool");
MessageIdentifier kApplicationQuit("OnApplicationQuit", kScript);
// This and the next three repeat names declared above. Parameter texts and options must stay
// identical to the first declaration, or SortMessageIdentifiers logs a conflict.
MessageIdentifier kScriptCollisionEnter("OnCollisionEnter", kScript, "Collision*");
MessageIdentifier kScriptCollisionExit("OnCollisionExit", kScript, "Collision*");
MessageIdentifier kScriptCollisionStay("OnCollisionStay", kScript, "Collision*");
MessageIdentifier kScriptWillRenderObject("OnWillRenderObject", kScript);
// The argument travels as a plain int, and the last text names the script-side type it stands for.
// That text is also part of the conflict check, so another declaration of the name has to repeat
// it.
MessageIdentifier kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", kScript, "int", "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kScript, "int", "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kScript, "int", "MasterServerEvent");
MessageIdentifier kServerInitialized("OnServerInitialized", kScript, "int", "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kScript, "int", "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", kScript);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kScript, "int", "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kScript, "int", "NetworkDisconnection");
MessageIdentifier kFailedToConnect("OnFailedToConnect", kScript, "int", "NetworkConnectionError");
MessageIdentifier kTerrainChanged("OnTerrainChanged", kScript, "int", "TerrainChangedFlags");
// clang-format on
