/*
 * Gives managers their shared base behaviour: a manager takes its name from its class and
 * withdraws itself from the manager context when destroyed. The global and level bases add only
 * their own construction and registration.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(GlobalGameManager)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(LevelGameManager)
IMPLEMENT_OBJECT_SERIALIZE(GameManager)
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)

GameManager::GameManager(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode)
{
}

GameManager::~GameManager()
{
    // The derived parts are already destroyed here, so virtual calls on this pointer reach no
    // further than GameManager.
    GetManagerContext().ClearManager(this);
}

const char* GameManager::GetName() const
{
    return ClassIDToString(GetClassID()).c_str();
}

GlobalGameManager::GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : GameManager(allocator, mode)
{
}

GlobalGameManager::~GlobalGameManager() = default;

LevelGameManager::LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : GameManager(allocator, mode)
{
}

LevelGameManager::~LevelGameManager() = default;
