#pragma once
// Small helpers of the OpenGL device tests: a capability record restored when the test
// ends (as a driver rule would change it after InitGL), and texture levels read back
// with raw OpenGL.

#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Tests/TestSupport/ScopedCaps.h"

#include <cstdint>
#include <vector>

struct TextureLevel
{
    int width = 0;
    int height = 0;
    int depth = 0;
    // RGBA bytes, rows bottom-up.
    std::vector<std::uint8_t> rgba;
};

// The level of the texture bound to the target on the active unit.
inline TextureLevel ReadBoundLevel(GLenum target, int level, GLenum levelTarget = 0)
{
    if (levelTarget == 0)
        levelTarget = target;
    TextureLevel result;
    gGL.glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_WIDTH, &result.width);
    gGL.glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_HEIGHT, &result.height);
    result.depth = 1;
    if (target == GL_TEXTURE_3D)
        gGL.glGetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_DEPTH, &result.depth);
    result.rgba.assign(static_cast<size_t>(result.width) * result.height * result.depth * 4, 0);
    gGL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (!result.rgba.empty())
        gGL.glGetTexImage(levelTarget, level, GL_RGBA, GL_UNSIGNED_BYTE, result.rgba.data());
    return result;
}
