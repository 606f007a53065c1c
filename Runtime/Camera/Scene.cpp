/*
 * Looks up the level's Scene in its manager slot, giving null when the slot is empty or holds an
 * object of another class, and defines the Scene object itself.
 */
#include "Runtime/Camera/Scene.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(Scene)
IMPLEMENT_OBJECT_SERIALIZE(Scene)

Scene* GetScene()
{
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
