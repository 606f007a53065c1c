/*
 * Keeps one process-wide poster pointer and forwards posts to it; the pointer is not owned, so
 * replacing it deletes nothing.
 */
#include "Runtime/BaseClasses/NotificationManagerSeam.h"

namespace
{
NotificationPoster* gNotificationPoster = nullptr;
}

NotificationPoster* GetNotificationPoster()
{
    return gNotificationPoster;
}

void SetNotificationPoster(NotificationPoster* poster)
{
    gNotificationPoster = poster;
}

void PostNotification(const MessageIdentifier& message, Object* sender)
{
    if (gNotificationPoster != nullptr)
        gNotificationPoster->PostNotification(message, sender);
}
