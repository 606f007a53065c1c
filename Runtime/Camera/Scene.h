#pragma once
// The level manager that registers everything a camera can draw in the loaded level:
// the renderers and the scene-wide draw-once renderers. A new level brings a new Scene.
//
// No renderer class has landed yet, so the registry is still empty: the Scene exists so
// that levels create it in its slot and the player loop can end each frame with it.

#include "Runtime/BaseClasses/GameManager.h"

class Scene : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(Scene, LevelGameManager, 29)
    DECLARE_OBJECT_SERIALIZE()

public:
    Scene(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Scene() override;

    // Deletes the scene-wide draw-once renderers after the cameras of the frame have
    // rendered. None can be queued until draw-once renderers land, so today there is
    // nothing to delete.
    void ClearDrawOnceRenderers();
};

// The Scene of its slot; null while there is none.
Scene* GetScene();

template <class TransferFunction>
void Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
