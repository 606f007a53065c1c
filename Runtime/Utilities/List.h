#pragma once
// Intrusive doubly linked list: an object joins a list through a node embedded in
// itself, so joining and leaving never allocate. A list is a sentinel node whose next
// is the first element and whose previous is the last; a node is in a list exactly
// when its previous link is set, and in at most one list at a time.

#include <cstddef>
#include <iterator>

template <class T>
class List;

template <class T>
class ListNode
{
public:
    explicit ListNode(T* owner = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Owner(owner) {}
    // An object that dies leaves its list, so the list never holds a dangling node.
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }

    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }

    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }
    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }

private:
    friend class List<T>;

    // Links this (detached) node just before the position.
    void LinkBefore(ListNode& position)
    {
        m_Prev = position.m_Prev;
        m_Next = &position;
        position.m_Prev->m_Next = this;
        position.m_Prev = this;
    }

    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Owner;
};

template <class T>
class List
{
public:
    class iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        iterator() : m_Node(nullptr) {}
        explicit iterator(ListNode<T>* node) : m_Node(node) {}
        T& operator*() const { return *m_Node->GetOwner(); }
        T* operator->() const { return m_Node->GetOwner(); }
        ListNode<T>* GetNode() const { return m_Node; }
        iterator& operator++()
        {
            m_Node = m_Node->GetNext();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        iterator& operator--()
        {
            m_Node = m_Node->GetPrev();
            return *this;
        }
        iterator operator--(int)
        {
            iterator before = *this;
            --*this;
            return before;
        }
        bool operator==(const iterator& other) const { return m_Node == other.m_Node; }

    private:
        ListNode<T>* m_Node;
    };

    List() { MakeEmpty(); }
    // Elements outlive the list only detached.
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    void PushBack(ListNode<T>& node)
    {
        node.RemoveFromList();
        node.LinkBefore(m_Root);
    }

    // For code that holds a list only through its sentinel (GetSentinel()).
    static void Append(ListNode<T>* sentinel, ListNode<T>& node) { InsertBefore(*sentinel, node); }

    // Before the sentinel (end()) means at the end. A position in no list has no place to
    // insert at, so nothing happens.
    static void InsertBefore(ListNode<T>& position, ListNode<T>& node)
    {
        if (&position == &node || !position.IsInList())
            return;
        node.RemoveFromList();
        node.LinkBefore(position);
    }

    void Clear()
    {
        ListNode<T>* node = m_Root.m_Next;
        while (node != &m_Root)
        {
            ListNode<T>* next = node->m_Next;
            node->m_Prev = nullptr;
            node->m_Next = nullptr;
            node = next;
        }
        MakeEmpty();
    }

    bool empty() const { return m_Root.m_Next == &m_Root; }
    std::size_t size() const
    {
        std::size_t count = 0;
        for (const ListNode<T>* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            ++count;
        return count;
    }

    T& front() { return *m_Root.m_Next->GetOwner(); }
    T& back() { return *m_Root.m_Prev->GetOwner(); }

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }

    ListNode<T>& GetSentinel() { return m_Root; }
    const ListNode<T>& GetSentinelConst() const { return m_Root; }

private:
    void MakeEmpty()
    {
        m_Root.m_Prev = &m_Root;
        m_Root.m_Next = &m_Root;
    }

    ListNode<T> m_Root;
};
