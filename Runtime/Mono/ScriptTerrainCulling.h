#pragma once
// The cameras' terrain culling done by scripts: the script API's terrain class queues the
// patches a camera sees when the camera culls.

// Installs and removes the camera hook that calls the static "CullAllTerrains" of the
// script class "Terrain" with the camera's culling mask. While no loaded class has that
// method the hook does nothing and says nothing.
void InstallScriptTerrainCulling();
void UninstallScriptTerrainCulling();
