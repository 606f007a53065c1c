/*
 * Calls registered callbacks when a message about a sender is posted. The constructor numbers the
 * notification messages and makes one table for each number; adding, removing and posting first
 * turn the message into that number and give up when it has none. Within a table the observers are
 * listed under the sender's instance ID, with 0 standing for no sender.
 */
#include "Runtime/Misc/Behaviours/NotificationManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(NotificationManager)

namespace
{

std::int32_t InstanceIDOf(Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

NotificationManager::NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    SortedMessageIdentifiers sorted;
    SortMessageIdentifiers(sorted, true);
    int index = 0;
    for (const auto& entry : sorted)
        m_IndexByName.emplace(entry.first, index++);
    // Sized once here and not resized later, so a reference to a table stays valid while callbacks
    // add or remove observers.
    m_Tables.resize(sorted.size());
    SetNotificationPoster(this);
}

NotificationManager::~NotificationManager()
{
    // When another poster has been set since, it keeps its place.
    if (GetNotificationPoster() == this)
        SetNotificationPoster(nullptr);
}

int NotificationManager::GetNotificationIndex(const MessageIdentifier& message) const
{
    if (message.messageName == nullptr)
        return -1;
    auto found = m_IndexByName.find(std::string_view(message.messageName));
    return found != m_IndexByName.end() ? found->second : -1;
}

// Adding the same pair twice stores two entries, and each is called. The receiver is kept as a
// plain pointer, so it has to be taken out with RemoveObservers before it is destroyed.
bool NotificationManager::AddObserver(const MessageIdentifier& message, NotificationCallback callback,
                                      Object* receiver, Object* sender)
{
    const int index = GetNotificationIndex(message);
    if (index < 0)
        return false;
    m_Tables[static_cast<std::size_t>(index)][InstanceIDOf(sender)].push_back(Observer{callback, receiver});
    return true;
}

bool NotificationManager::RemoveObservers(const MessageIdentifier& message, Object* receiver)
{
    const int index = GetNotificationIndex(message);
    if (index < 0)
        return false;
    ObserverTable& table = m_Tables[static_cast<std::size_t>(index)];
    bool removed = false;
    for (auto it = table.begin(); it != table.end();)
    {
        std::vector<Observer>& observers = it->second;
        const auto end = std::remove_if(observers.begin(), observers.end(),
                                        [receiver](const Observer& observer) { return observer.receiver == receiver; });
        removed |= end != observers.end();
        observers.erase(end, observers.end());
        // A sender's list goes with its last observer, so the table does not gather the IDs of
        // senders that nobody observes.
        it = observers.empty() ? table.erase(it) : std::next(it);
    }
    return removed;
}

void NotificationManager::PostNotification(const MessageIdentifier& message, Object* sender)
{
    const int index = GetNotificationIndex(message);
    if (index < 0)
        return;
    const ObserverTable& table = m_Tables[static_cast<std::size_t>(index)];
    const std::int32_t senderID = InstanceIDOf(sender);
    auto found = table.find(senderID);
    if (found == table.end())
        return;
    // Callbacks remove entries (their own, or those of receivers they destroy): the
    // calls run from a copy, and an entry removed meanwhile is no longer called.
    const std::vector<Observer> observers = found->second;
    // Observers that a callback adds are not in the copy and are first called by the next post.
    for (const Observer& observer : observers)
    {
        // Looked up afresh for each call: the callback before may have erased the sender's list,
        // or added a sender, which can rehash the table and invalidate iterators.
        auto live = table.find(senderID);
        if (live == table.end())
            return;
        const bool stillObserving =
            std::any_of(live->second.begin(), live->second.end(), [&observer](const Observer& entry) {
                return entry.callback == observer.callback && entry.receiver == observer.receiver;
            });
        if (stillObserving)
            observer.callback(sender, observer.receiver);
    }
}

NotificationManager* GetNotificationManager()
{
    return static_cast<NotificationManager*>(GetManagerFromContext(ManagerContext::kNotificationManager));
}
