#include "Runtime/Camera/Scene.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(Scene)
IMPLEMENT_OBJECT_SERIALIZE(Scene)

namespace
{
// The static class table cannot name classes above the object model; the hook is
// stored here instead.
const bool gSceneHooked = [] {
    RegisterClassCallbacks(Scene::kClassID, &Scene::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

Scene* GetScene()
{
    (void)gSceneHooked;
    Object* scene = GetManagerFromContext(ManagerContext::kScene);
    if (scene == nullptr || !scene->IsDerivedFrom(Scene::kClassID))
        return nullptr;
    return static_cast<Scene*>(scene);
}

Scene::Scene(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode)
{
}

Scene::~Scene() = default;

void Scene::ClearDrawOnceRenderers()
{
}
