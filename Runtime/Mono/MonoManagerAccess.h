#pragma once
// The script manager that scripts and script components work with: the manager of its
// slot in the manager table. Script code reaches it from places the manager does not call
// into (loading, the loading thread, game-object code).

class MonoManager;

// The manager of slot 5 on the main thread. The loading code rebuilds the table on the
// main thread while the loading thread reads scripts, so other threads, and the main
// thread while the slot is empty, get the manager whose script domain is current. Null
// while neither exists.
MonoManager* GetMonoManager();

namespace mono_manager_detail
{
// For the manager itself: it makes its script domain the current one, or goes.
void PublishMonoManager(MonoManager* manager);
void WithdrawMonoManager(const MonoManager* manager);
// A directly made manager takes its slot without the loading code.
void TakeManagerSlot(MonoManager* manager);
} // namespace mono_manager_detail
