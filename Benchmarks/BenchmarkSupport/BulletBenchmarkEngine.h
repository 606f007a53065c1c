#pragma once
// The engine's start for the benchmarks that step physics through the Bullet kit: every
// class registered with its message numbers, the manager context's class IDs, the Bullet
// kit installed before the classes' initialisation, then the message handlers; and the
// time manager that sets the fixed step.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Input/TimeManager.h"

// `registerMessages`, when given, adds the benchmark's own message handlers once the
// message numbers stand.
inline void StartBulletBenchmarkEngine(void (*registerMessages)() = nullptr)
{
    RegisterAllClasses();
    InitializeMessageNumbers();
    if (registerMessages != nullptr)
        registerMessages();
    GetManagerContext().InitializeClassIDs();
    RegisterBulletPhysicsKit();
    InitializeAllClasses();
    InitializeMessageHandlers();
}

// A registered time manager with the fixed step, set in the manager context.
inline TimeManager* MakeFixedStepTimeManager(float fixedDeltaTime)
{
    auto* time =
        static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    time->SetFixedDeltaTime(fixedDeltaTime);
    SetManagerInContext(ManagerContext::kTimeManager, time);
    return time;
}
