#pragma once
// The engine's statically declared messages. Four names are declared twice with the
// same content (the collision messages and "OnWillRenderObject", once by their engine
// senders and once by the script components); both declarations share one number.

#include "Runtime/BaseClasses/MessageIdentifier.h"

// Game objects.
extern MessageIdentifier kLayersChanged;
extern MessageIdentifier kDestroyedComponent;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kDidRemoveComponent;
// Cameras.
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPostRender;
extern MessageIdentifier kPreRender;
// Renderers and culling.
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
extern MessageIdentifier kWillRenderObject;
// Character controllers.
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kControllerControllerHit;
// Colliders and the physics manager.
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kTriggerEnter;
extern MessageIdentifier kTriggerExit;
extern MessageIdentifier kTriggerStay;
extern MessageIdentifier kCollisionEnter;
extern MessageIdentifier kCollisionExit;
extern MessageIdentifier kCollisionStay;
extern MessageIdentifier kJointBreak;
// Meshes and particles.
extern MessageIdentifier kDidModifyMeshValidity;
extern MessageIdentifier kDidModifyMeshDelete;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kParticleCollision;
// Transforms.
extern MessageIdentifier kTransformChanged;
// The player shell.
extern MessageIdentifier kLevelWasLoaded;
extern MessageIdentifier kApplicationPause;
extern MessageIdentifier kApplicationQuit;
// Script components.
extern MessageIdentifier kScriptCollisionEnter;
extern MessageIdentifier kScriptCollisionExit;
extern MessageIdentifier kScriptCollisionStay;
extern MessageIdentifier kScriptWillRenderObject;
// Networking and the master server.
extern MessageIdentifier kFailedToConnectToMasterServer;
extern MessageIdentifier kDisconnectedFromMasterServer;
extern MessageIdentifier kMasterServerEvent;
extern MessageIdentifier kServerInitialized;
extern MessageIdentifier kPlayerConnected;
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;
extern MessageIdentifier kDisconnectedFromServer;
extern MessageIdentifier kFailedToConnect;
// Terrain.
extern MessageIdentifier kTerrainChanged;
