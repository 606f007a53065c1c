/*
 * Registers plain callback functions with a NotificationManager, posts notifications or destroys
 * objects, and compares the calls that arrive with an expected list. Callbacks are given only a
 * sender and a receiver, so they append to the global gCalls and reach the manager through
 * gManager; the fixture sets up both before each test. An entry ties together a message, a
 * callback, a receiver and a sender, and the tests vary these to show which entries a post or a
 * removal touches.
 */
#include "Runtime/Misc/Behaviours/NotificationManager.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace settings_test;

namespace
{
MessageIdentifier kTestNotice("OnTestNotice", MessageOption::Notification);
MessageIdentifier kAnotherNotice("OnAnotherNotice", MessageOption::Notification);

// (callback number, sender, receiver) of every call, in call order.
typedef std::tuple<int, Object*, Object*> Call;
std::vector<Call> gCalls;
NotificationManager* gManager = nullptr;

void FirstCallback(Object* sender, Object* receiver)
{
    gCalls.emplace_back(1, sender, receiver);
}

void SecondCallback(Object* sender, Object* receiver)
{
    gCalls.emplace_back(2, sender, receiver);
}

// Stops observing as it is told, as observers of destroyed components do.
void RemovingCallback(Object* sender, Object* receiver)
{
    gCalls.emplace_back(3, sender, receiver);
    // The entry taken out is the one being called right now, so PostNotification has to cope with
    // its entries changing while it walks them.
    gManager->RemoveObservers(kTestNotice, receiver);
}

Object* gReceiverToDestroy = nullptr;

// Destroys another receiver, which stops observing as it goes.
void DestroyingCallback(Object* sender, Object* receiver)
{
    gCalls.emplace_back(4, sender, receiver);
    // The entries go first, while the pointer is still valid; left in place, one would later be
    // called with a destroyed receiver.
    gManager->RemoveObservers(kTestNotice, gReceiverToDestroy);
    DestroySingleObject(gReceiverToDestroy);
}

// Members are destroyed in reverse order, so the senders and receivers go before the manager, and
// gManager is already null by then.
class NotificationManagerTest : public ::testing::Test
{
protected:
    NotificationManagerTest() : m_Manager(CreateManagedObject<NotificationManager>())
    {
        gCalls.clear();
        gManager = m_Manager.get();
    }
    ~NotificationManagerTest() override { gManager = nullptr; }

    ObjectHandle<NotificationManager> m_Manager;
    ObjectHandle<Object> m_SenderA = CreateManagedObject<EditorExtension>();
    ObjectHandle<Object> m_SenderB = CreateManagedObject<EditorExtension>();
    ObjectHandle<Object> m_Receiver1 = CreateManagedObject<EditorExtension>();
    ObjectHandle<Object> m_Receiver2 = CreateManagedObject<EditorExtension>();
};

TEST_F(NotificationManagerTest, NotificationsAreNumberedByNameApartFromOtherMessages)
{
    const int another = m_Manager->GetNotificationIndex(kAnotherNotice);
    const int destroyed = m_Manager->GetNotificationIndex(kDestroyedComponent);
    const int test = m_Manager->GetNotificationIndex(kTestNotice);
    EXPECT_GE(another, 0);
    EXPECT_LT(another, destroyed);
    EXPECT_LT(destroyed, test);
    // A copy of a declaration finds the same number by its name.
    EXPECT_EQ(m_Manager->GetNotificationIndex(MessageIdentifier(kTestNotice)), test);

    EXPECT_EQ(m_Manager->GetNotificationIndex(kLayersChanged), -1);
    EXPECT_FALSE(m_Manager->AddObserver(kLayersChanged, FirstCallback, m_Receiver1.get(), m_SenderA.get()));
    // Numbering notifications leaves their message IDs alone.
    EXPECT_EQ(kTestNotice.messageID, -1);
}

TEST_F(NotificationManagerTest, PostCallsTheSendersEntriesInTheOrderTheyWereAdded)
{
    // The first three entries match the first post below and are sorted neither by callback nor by
    // receiver, so insertion order gives 2, 1, 1. The other three differ in sender or message, or
    // have a null sender, and must stay silent.
    m_Manager->AddObserver(kTestNotice, SecondCallback, m_Receiver1.get(), m_SenderA.get());
    m_Manager->AddObserver(kTestNotice, FirstCallback, m_Receiver2.get(), m_SenderA.get());
    m_Manager->AddObserver(kTestNotice, FirstCallback, m_Receiver1.get(), m_SenderA.get());
    m_Manager->AddObserver(kTestNotice, FirstCallback, m_Receiver2.get(), m_SenderB.get());
    m_Manager->AddObserver(kAnotherNotice, FirstCallback, m_Receiver2.get(), m_SenderA.get());
    m_Manager->AddObserver(kTestNotice, SecondCallback, m_Receiver2.get(), nullptr);

    m_Manager->PostNotification(kTestNotice, m_SenderA.get());
    EXPECT_EQ(gCalls, (std::vector<Call>{{2, m_SenderA.get(), m_Receiver1.get()},
                                         {1, m_SenderA.get(), m_Receiver2.get()},
                                         {1, m_SenderA.get(), m_Receiver1.get()}}));

    gCalls.clear();
    // A null sender is matched like any other value, not as a wildcard: its entry was silent for
    // m_SenderA and is the only one called here.
    m_Manager->PostNotification(kTestNotice, nullptr);
    EXPECT_EQ(gCalls, (std::vector<Call>{{2, nullptr, m_Receiver2.get()}}));

    gCalls.clear();
    m_Manager->PostNotification(kAnotherNotice, m_SenderB.get());
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(NotificationManagerTest, RemovingAReceiverTakesAllItsEntriesOfThatMessage)
{
    m_Manager->AddObserver(kTestNotice, FirstCallback, m_Receiver1.get(), m_SenderA.get());
    m_Manager->AddObserver(kTestNotice, SecondCallback, m_Receiver1.get(), m_SenderB.get());
    m_Manager->AddObserver(kTestNotice, SecondCallback, m_Receiver2.get(), m_SenderA.get());
    m_Manager->AddObserver(kAnotherNotice, FirstCallback, m_Receiver1.get(), m_SenderA.get());

    // Removal goes by message and receiver and ignores the sender: the entries for m_SenderA and
    // m_SenderB both go in one call, which leaves the second call nothing to find.
    EXPECT_TRUE(m_Manager->RemoveObservers(kTestNotice, m_Receiver1.get()));
    EXPECT_FALSE(m_Manager->RemoveObservers(kTestNotice, m_Receiver1.get()));

    m_Manager->PostNotification(kTestNotice, m_SenderA.get());
    m_Manager->PostNotification(kTestNotice, m_SenderB.get());
    m_Manager->PostNotification(kAnotherNotice, m_SenderA.get());
    EXPECT_EQ(gCalls, (std::vector<Call>{{2, m_SenderA.get(), m_Receiver2.get()},
                                         {1, m_SenderA.get(), m_Receiver1.get()}}));
}

TEST_F(NotificationManagerTest, EntriesRemovedDuringAPostAreNotCalled)
{
    m_Manager->AddObserver(kTestNotice, RemovingCallback, m_Receiver1.get(), m_SenderA.get());
    m_Manager->AddObserver(kTestNotice, FirstCallback, m_Receiver2.get(), m_SenderA.get());
    // Removing the running entry must not make the post skip the one after it.
    m_Manager->PostNotification(kTestNotice, m_SenderA.get());
    EXPECT_EQ(gCalls, (std::vector<Call>{{3, m_SenderA.get(), m_Receiver1.get()},
                                         {1, m_SenderA.get(), m_Receiver2.get()}}));

    // A receiver destroyed by an earlier callback is not called with its dangling pointer.
    gCalls.clear();
    // release() gives up ownership; otherwise the fixture would destroy the object a second time.
    gReceiverToDestroy = m_Receiver2.release();
    // m_SenderB keeps the entries of the first half out of this post. The destroying entry is
    // added first, so the doomed receiver's entry is still waiting when it is removed.
    m_Manager->AddObserver(kTestNotice, DestroyingCallback, m_Receiver1.get(), m_SenderB.get());
    m_Manager->AddObserver(kTestNotice, FirstCallback, gReceiverToDestroy, m_SenderB.get());
    m_Manager->PostNotification(kTestNotice, m_SenderB.get());
    EXPECT_EQ(gCalls, (std::vector<Call>{{4, m_SenderB.get(), m_Receiver1.get()}}));
}

TEST_F(NotificationManagerTest, ADestroyedComponentTellsItsObserversThroughTheManager)
{
    Object* component = CreateObjectOfClass(Component::kClassID, 0, nullptr, ObjectCreationMode::Registered);
    ASSERT_NE(component, nullptr);
    m_Manager->AddObserver(kDestroyedComponent, FirstCallback, m_Receiver1.get(), component);
    // The test itself posts nothing: destroying the component does it, with the component as the
    // sender.
    DestroySingleObject(component);
    // The component pointer dangles by now; only its address is compared.
    EXPECT_EQ(gCalls, (std::vector<Call>{{1, component, m_Receiver1.get()}}));
}

TEST_F(NotificationManagerTest, TheManagerIsThePosterWhileItLives)
{
    EXPECT_EQ(GetNotificationPoster(), static_cast<NotificationPoster*>(m_Manager.get()));
    ManagerSlotScope slot(ManagerContext::kNotificationManager, m_Manager.get());
    EXPECT_EQ(GetNotificationManager(), m_Manager.get());

    // The slot scope is still open here, so the lookups below must turn null because the manager
    // is gone.
    m_Manager.reset();
    EXPECT_EQ(GetNotificationPoster(), nullptr);
    EXPECT_EQ(GetNotificationManager(), nullptr);
    // Posting without a manager reaches nobody and is harmless.
    PostNotification(kTestNotice, m_SenderA.get());
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(NotificationManagerTest, StoredAsABareGlobalManager)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    // The builder records the transferred fields in tree, so no children means that the manager
    // stores no fields of its own.
    m_Manager->VirtualTransfer(builder);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.typeName, "GlobalGameManager");
    EXPECT_TRUE(tree.children.empty());
}
} // namespace
