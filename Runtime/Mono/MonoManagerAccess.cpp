#include "Runtime/Mono/MonoManagerAccess.h"

#include "Runtime/BaseClasses/MainThread.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"

#include <atomic>

namespace
{
// Read from the loading thread too.
std::atomic<MonoManager*> gCurrentDomainManager{nullptr};
} // namespace

MonoManager* GetMonoManager()
{
    if (IsMainThread())
    {
        // Only a script manager enters this slot: the loading code checks the class.
        if (Object* slotManager = GetManagerFromContext(ManagerContext::kMonoManager))
            return static_cast<MonoManager*>(slotManager);
    }
    return gCurrentDomainManager.load(std::memory_order_acquire);
}

void mono_manager_detail::PublishMonoManager(MonoManager* manager)
{
    gCurrentDomainManager.store(manager, std::memory_order_release);
}

void mono_manager_detail::WithdrawMonoManager(const MonoManager* manager)
{
    // Another manager published since stays.
    MonoManager* expected = const_cast<MonoManager*>(manager);
    gCurrentDomainManager.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void mono_manager_detail::TakeManagerSlot(MonoManager* manager)
{
    // Written directly: the class registry, which the table's setter consults, need not
    // be set up where managers are made by hand. The manager leaves the slot when it goes.
    GetManagerContext().m_Managers[ManagerContext::kMonoManager] = manager;
}
