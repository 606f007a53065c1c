#pragma once
// Objects that draw at a render-queue position of every camera render (projectors, the
// halo manager, script behaviours with "OnRenderObject"). The render manager keeps them
// by queue; it does not own them.

#include <string>

class Shader;

class RenderCallback
{
public:
    virtual ~RenderCallback() = default;

    // Called by the render loop once the camera's queues reach `queue`.
    virtual void RenderObject(int queue, Shader* replacementShader, const std::string& replacementTag) = 0;
    // Called by every camera's cull before it culls.
    virtual void PreCullObject() = 0;
};
