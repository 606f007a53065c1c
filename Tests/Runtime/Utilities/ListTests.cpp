/*
 * Exercises an intrusive list: every Item carries its own ListNode, and the list links those nodes
 * without owning the items. ListFixture supplies four items and two lists. ExpectOrder compares a
 * forward walk, a backward walk, the size and the emptiness with one string that has a letter per
 * item, so a link that is wrong in one direction only still shows.
 */
#include "Runtime/Utilities/List.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Item
{
    // The node gets the address of its own Item, which is how a walk over links finds its way back
    // to the element.
    explicit Item(char name) : name(name), node(this) {}
    char name;
    ListNode<Item> node;
};

std::string Names(List<Item>& list)
{
    std::string names;
    for (Item& item : list)
        names += item.name;
    return names;
}

// Walks the links backwards too, so a broken previous link shows.
std::string NamesBackwards(List<Item>& list)
{
    std::string names;
    // The sentinel closes the ring: the node before it is the last element, and meeting it again
    // ends the walk.
    for (ListNode<Item>* node = list.GetSentinel().GetPrev(); node != &list.GetSentinel(); node = node->GetPrev())
        names.insert(names.begin(), node->GetOwner()->name);
    return names;
}

struct ListFixture : ::testing::Test
{
    // Members are destroyed in reverse order, so the lists go before the items and must detach
    // whatever is still linked.
    Item a{'a'}, b{'b'}, c{'c'}, d{'d'};
    List<Item> list;
    List<Item> other;

    void ExpectOrder(List<Item>& l, const std::string& expected)
    {
        EXPECT_EQ(Names(l), expected);
        EXPECT_EQ(NamesBackwards(l), expected);
        EXPECT_EQ(l.size(), expected.size());
        EXPECT_EQ(l.empty(), expected.empty());
    }
};
} // namespace

TEST_F(ListFixture, PushBackLinksInOrderAndMovesBetweenLists)
{
    ExpectOrder(list, "");
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    ExpectOrder(list, "abc");

    // Already last in the same list: order unchanged.
    list.PushBack(c.node);
    ExpectOrder(list, "abc");
    // Joining a list first leaves the old one.
    list.PushBack(a.node);
    ExpectOrder(list, "bca");
    other.PushBack(b.node);
    ExpectOrder(list, "ca");
    ExpectOrder(other, "b");

    // Given the sentinel, Append puts c at the end, behind b, and c has to leave the first list
    // for it.
    List<Item>::Append(&other.GetSentinel(), c.node);
    ExpectOrder(list, "a");
    ExpectOrder(other, "bc");
}

TEST_F(ListFixture, InsertBeforePlacesNodeOrDoesNothing)
{
    list.PushBack(a.node);
    list.PushBack(c.node);
    List<Item>::InsertBefore(c.node, b.node);
    ExpectOrder(list, "abc");

    // Before the sentinel is at the end.
    List<Item>::InsertBefore(list.GetSentinel(), d.node);
    ExpectOrder(list, "abcd");
    // Moving within the same list.
    List<Item>::InsertBefore(a.node, d.node);
    ExpectOrder(list, "dabc");

    // Here the position is the moved node itself; unlinking it first would lose the place to
    // insert at.
    List<Item>::InsertBefore(b.node, b.node);
    ExpectOrder(list, "dabc");

    // A position that is in no list has nowhere to insert at; the node stays put.
    Item loose('x');
    List<Item>::InsertBefore(loose.node, a.node);
    EXPECT_FALSE(loose.node.IsInList());
    ExpectOrder(list, "dabc");
}

TEST_F(ListFixture, RemoveFromListIsIdempotent)
{
    a.node.RemoveFromList();
    EXPECT_FALSE(a.node.IsInList());

    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    b.node.RemoveFromList();
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(b.node.GetNext(), nullptr);
    EXPECT_EQ(b.node.GetPrev(), nullptr);
    b.node.RemoveFromList();
    ExpectOrder(list, "ac");

    a.node.RemoveFromList();
    c.node.RemoveFromList();
    ExpectOrder(list, "");
}

TEST_F(ListFixture, ClearDetachesEveryElementAndLeavesOwnersAlone)
{
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.Clear();
    ExpectOrder(list, "");
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_EQ(a.node.GetOwner(), &a);
    // Detached nodes can join again.
    list.PushBack(b.node);
    ExpectOrder(list, "b");
}

TEST_F(ListFixture, DestroyedElementLeavesItsListAndDestroyedListDetachesElements)
{
    list.PushBack(a.node);
    {
        // At the end of this scope the item dies between two linked neighbours, so its destructor
        // has to join a and b.
        Item temporary('t');
        list.PushBack(temporary.node);
        list.PushBack(b.node);
        ExpectOrder(list, "atb");
    }
    ExpectOrder(list, "ab");

    {
        // This time the list dies first, and c must not keep links to the destroyed sentinel.
        List<Item> shortLived;
        shortLived.PushBack(c.node);
    }
    EXPECT_FALSE(c.node.IsInList());
}

TEST_F(ListFixture, ElementsCanLeaveWhileTheListIsWalked)
{
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    std::vector<char> seen;
    for (List<Item>::iterator it = list.begin(); it != list.end();)
    {
        // Step on before unlinking: removal sets the node's links to null, so a later increment
        // would have nothing to follow.
        Item& item = *it++;
        seen.push_back(item.name);
        item.node.RemoveFromList();
    }
    EXPECT_EQ(seen, (std::vector<char>{'a', 'b', 'c'}));
    ExpectOrder(list, "");
}
