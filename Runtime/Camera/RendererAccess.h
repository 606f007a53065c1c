#pragma once
// The renderer component's answers to what the libraries below it ask of renderers
// (RendererComponentAccess): finding a game object's renderer, following its visibility
// and writing into its own material copies.

// Installed once at start-up by the cameras library's class registration.
void InstallRendererComponentAccess();
