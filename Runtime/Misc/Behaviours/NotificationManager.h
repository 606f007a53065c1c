#pragma once
// Lets an object be called back when another object posts a notification message about
// itself (a component being destroyed). Notification messages are numbered apart from
// the others, by name, when the manager is made.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NotificationManagerSeam.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MessageIdentifier;

typedef void (*NotificationCallback)(Object* sender, Object* receiver);

// No fields of its own: stored as a bare global manager.
class NotificationManager : public GlobalGameManager, public NotificationPoster
{
    DECLARE_OBJECT_CLASS(NotificationManager, GlobalGameManager, 52)

public:
    // Becomes the poster that components post their notifications to.
    NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NotificationManager() override;

    // Calls `callback` (sender, receiver) whenever the message is posted about `sender`;
    // a null sender observes posts without a sender. Entries of one sender are called in
    // the order they were added. False for a message that is no notification.
    bool AddObserver(const MessageIdentifier& message, NotificationCallback callback, Object* receiver,
                     Object* sender);
    // Removes every entry of the message whose receiver is `receiver`; true when any was.
    bool RemoveObservers(const MessageIdentifier& message, Object* receiver);
    void PostNotification(const MessageIdentifier& message, Object* sender) override;

    // The message's place among the notification names in byte-wise order; -1 for a
    // name that was not declared as a notification when the manager was made.
    int GetNotificationIndex(const MessageIdentifier& message) const;

private:
    struct Observer
    {
        NotificationCallback callback;
        Object* receiver;
    };
    typedef std::unordered_map<std::int32_t, std::vector<Observer>> ObserverTable;

    std::map<std::string, int, std::less<>> m_IndexByName;
    // One table per notification index, keyed by the sender's instance ID.
    std::vector<ObserverTable> m_Tables;
};

// The manager of its slot; null before the global managers are loaded.
NotificationManager* GetNotificationManager();
