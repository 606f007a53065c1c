#pragma once
// Renderers and their registration with the Scene.
//
// Runs the pending scene-registration updates of the renderers that changed; every frame
// and at the end of a scene load. No renderer class has landed, so no update can be
// pending and today the call does nothing.
void UpdateChangedRenderers();
