#pragma once
// Where objects post notifications (a component telling observers that it is being
// destroyed). The notification manager installs itself when it is created; until then
// posts go nowhere.

class Object;
class MessageIdentifier;

class NotificationPoster
{
public:
    virtual ~NotificationPoster() = default;
    // Calls every observer of the message registered for the sender.
    virtual void PostNotification(const MessageIdentifier& message, Object* sender) = 0;
};

// Null while none is installed.
NotificationPoster* GetNotificationPoster();
void SetNotificationPoster(NotificationPoster* poster);

// Posts through the installed poster, or does nothing.
void PostNotification(const MessageIdentifier& message, Object* sender);
