#pragma once
// Test classes for the renderer and culling tests: a renderer of a box of a given local
// size that logs its draws, and a component that logs the visibility messages its game
// object and camera messages its game object receives (and asks for "OnWillRenderObject" when told to).

#include "Runtime/Camera/Renderer.h"

#include <functional>
#include <string>
#include <vector>

class TestBoxRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TestBoxRenderer, Renderer, 226)

public:
    TestBoxRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode) {}

    void Render(int materialIndex) override
    {
        draws.push_back(materialIndex);
        if (onRender)
            onRender(*this, materialIndex);
    }
    void GetLocalAABB(AABB& box) override { box = localBounds; }

    AABB localBounds{Vector3f::zero, Vector3f{0.5f, 0.5f, 0.5f}};
    std::vector<int> draws;
    // Runs after each draw is logged.
    static inline std::function<void(TestBoxRenderer&, int)> onRender;
};

class VisibilityRecorder : public Component
{
    DECLARE_OBJECT_CLASS(VisibilityRecorder, Component, 227)

public:
    VisibilityRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    static void InitializeClass();
    int GetSupportedMessages() override { return wantsWillRenderObject ? 0x10 : 0; }

    void OnBecameVisible();
    void OnBecameInvisible();
    void OnWillRenderObject();
    void OnPreCull();
    void OnPreRender();
    void OnPostRender();

    bool wantsWillRenderObject = false;
    // Runs after each message is logged, with the log entry.
    static std::function<void(const std::string&)> onMessage;
};

// "<game object>:<message>" in the order received, by every recorder.
std::vector<std::string>& VisibilityLog();
