#pragma once
// The temporary textures that off-screen and script-driven shader passes keep from frame
// to frame. They belong to the render buffer manager, which destroys them; shutdown
// forgets them right after the render buffer manager's clean-up.
//
// No shader pass keeps such a texture yet (the shader-language runtime has not landed),
// so forgetting them has nothing to do today.
void ResetOffScreenPassTextures();
