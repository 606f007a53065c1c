#pragma once
// Culling of the scene's renderers, one culler per camera.
//
// Empties every culler's cached results; run before a scene is closed so that no culler
// refers to destroyed renderers. No culler exists until cameras land, so today there is
// nothing to empty.
void FlushAllCullers();
