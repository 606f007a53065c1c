#pragma once
// The abstract bases of the engine's singletons: global managers live for the whole
// run, level managers are replaced with every level. All of them are reached through
// the manager context's slots.

#include "Runtime/BaseClasses/EditorExtension.h"

class GameManager : public EditorExtension
{
    DECLARE_OBJECT_CLASS(GameManager, EditorExtension, 9)
    DECLARE_OBJECT_SERIALIZE()

public:
    GameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Clears every manager slot that holds this manager, so no slot dangles.
    ~GameManager() override;

    // A manager is named after its class ("TimeManager").
    const char* GetName() const override;
};

class GlobalGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, 6)
    DECLARE_OBJECT_SERIALIZE()

public:
    GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GlobalGameManager() override;
};

class LevelGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, 3)

public:
    LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LevelGameManager() override;
};

template <class TransferFunction>
void GameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
