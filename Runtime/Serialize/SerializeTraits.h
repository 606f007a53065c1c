#pragma once
// How each C++ type is serialized: its stored type name and its transfer routine,
// visited alike by every back-end. Primitives become leaves, containers an "Array"
// node with "size" and "data", class types run their own Transfer member.

#include "Runtime/BaseClasses/LazyObjectPtr.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// In the body of a plain struct with serialized fields: its stored type name and its
// one transfer routine, defined beside the struct.
#define DECLARE_SERIALIZE(TYPE_NAME)                                 \
public:                                                              \
    static const char* GetTypeString() { return #TYPE_NAME; }        \
    template <class TransferFunction>                                \
    void Transfer(TransferFunction& transfer);

// A class type: its static GetTypeString and its Transfer member.
template <class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString(const T*) { return T::GetTypeString(); }
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    // The stored bytes equal the bytes in memory in native byte order, so arrays of it
    // may be copied in one run.
    static constexpr bool kIsMemoryImage = false;
};

#define DEFINE_BASIC_SERIALIZE_TRAITS(TYPE, TYPE_NAME, MEMORY_IMAGE)     \
    template <>                                                          \
    struct SerializeTraits<TYPE>                                         \
    {                                                                    \
        static const char* GetTypeString(const TYPE*) { return TYPE_NAME; } \
        template <class TransferFunction>                                \
        static void Transfer(TYPE& data, TransferFunction& transfer)     \
        {                                                                \
            transfer.TransferBasicData(data);                            \
        }                                                                \
        static constexpr bool kIsBasicType = true;                       \
        static constexpr bool kIsMemoryImage = MEMORY_IMAGE;             \
    };

// A stored bool byte other than 0 and 1 is read as true, never copied into a bool.
DEFINE_BASIC_SERIALIZE_TRAITS(bool, "bool", false)
DEFINE_BASIC_SERIALIZE_TRAITS(char, "char", true)
DEFINE_BASIC_SERIALIZE_TRAITS(signed char, "SInt8", true)
DEFINE_BASIC_SERIALIZE_TRAITS(unsigned char, "UInt8", true)
DEFINE_BASIC_SERIALIZE_TRAITS(short, "SInt16", true)
DEFINE_BASIC_SERIALIZE_TRAITS(unsigned short, "UInt16", true)
// The 32-bit names "SInt32" and "UInt32" name the same C++ types; fields stored under
// them are transferred with TransferWithTypeString.
DEFINE_BASIC_SERIALIZE_TRAITS(int, "int", true)
DEFINE_BASIC_SERIALIZE_TRAITS(unsigned int, "unsigned int", true)
DEFINE_BASIC_SERIALIZE_TRAITS(float, "float", true)
DEFINE_BASIC_SERIALIZE_TRAITS(double, "double", true)

// A 32-bit unsigned value under the type name "UInt32", for the elements of arrays whose
// stored form names them so (unsigned int keeps the name "unsigned int" that other stored
// forms give). Same bytes as the value; see TransferArrayOfUInt32.
struct UInt32Element
{
    std::uint32_t value;
};
DEFINE_BASIC_SERIALIZE_TRAITS(UInt32Element, "UInt32", true)

#undef DEFINE_BASIC_SERIALIZE_TRAITS

template <class T>
constexpr bool IsMemoryImageType()
{
    return SerializeTraits<T>::kIsMemoryImage;
}

// The element type that an array of a container holds in the stream (keys of maps
// lose their const).
template <class C>
struct ContainerElement
{
    typedef typename C::value_type type;
};

template <class K, class V, class Compare, class Allocator>
struct ContainerElement<std::map<K, V, Compare, Allocator>>
{
    typedef std::pair<K, V> type;
};

template <class K, class V, class Compare, class Allocator>
struct ContainerElement<std::multimap<K, V, Compare, Allocator>>
{
    typedef std::pair<K, V> type;
};

template <class C>
using ContainerElementType = typename ContainerElement<C>::type;

// Sorted containers cannot be resized and filled in place: back-ends move their
// elements through a vector.
template <class C>
struct IsAssociativeContainer : std::false_type
{
};
template <class K, class V, class Compare, class Allocator>
struct IsAssociativeContainer<std::map<K, V, Compare, Allocator>> : std::true_type
{
};
template <class K, class V, class Compare, class Allocator>
struct IsAssociativeContainer<std::multimap<K, V, Compare, Allocator>> : std::true_type
{
};
template <class K, class Compare, class Allocator>
struct IsAssociativeContainer<std::set<K, Compare, Allocator>> : std::true_type
{
};
template <class K, class Compare, class Allocator>
struct IsAssociativeContainer<std::multiset<K, Compare, Allocator>> : std::true_type
{
};

// Elements live in one contiguous run (vectors and strings), so arrays of memory-image
// elements may be copied in one piece.
template <class C>
struct IsContiguousContainer : std::false_type
{
};
template <class T, class Allocator>
struct IsContiguousContainer<std::vector<T, Allocator>> : std::bool_constant<!std::is_same_v<T, bool>>
{
};
template <class Traits, class Allocator>
struct IsContiguousContainer<std::basic_string<char, Traits, Allocator>> : std::true_type
{
};

// Calls f with a modifiable reference to each element; elements that a container only
// hands out through proxies (std::vector<bool>) go through a copy.
template <class C, class F>
void ForEachElement(C& data, F&& f)
{
    typedef ContainerElementType<C> Element;
    for (auto&& element : data)
    {
        if constexpr (std::is_same_v<decltype(element), Element&>)
            f(element);
        else
        {
            Element copy = element;
            f(copy);
            element = copy;
        }
    }
}

template <class C>
std::vector<ContainerElementType<C>> CopyContainerToVector(const C& data)
{
    return std::vector<ContainerElementType<C>>(data.begin(), data.end());
}

template <class C>
void AssignContainerFromVector(C& data, std::vector<ContainerElementType<C>>& elements)
{
    data.clear();
    for (auto& element : elements)
        data.insert(data.end(), std::move(element));
}

// A string: one "Array" of "char", then alignment to 4 bytes, so arrays of strings
// keep each string aligned.
template <class Traits, class Allocator>
struct SerializeTraits<std::basic_string<char, Traits, Allocator>>
{
    typedef std::basic_string<char, Traits, Allocator> value_type;
    static const char* GetTypeString(const value_type*) { return "string"; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, "Array", 0);
        transfer.Align();
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

#define DEFINE_CONTAINER_SERIALIZE_TRAITS(TEMPLATE_PARAMETERS, TYPE, TYPE_NAME) \
    template <TEMPLATE_PARAMETERS>                                           \
    struct SerializeTraits<TYPE>                                             \
    {                                                                        \
        typedef TYPE value_type;                                             \
        static const char* GetTypeString(const value_type*) { return TYPE_NAME; } \
        template <class TransferFunction>                                    \
        static void Transfer(value_type& data, TransferFunction& transfer)   \
        {                                                                    \
            transfer.TransferArray(data, "Array", 0);                        \
        }                                                                    \
        static constexpr bool kIsBasicType = false;                          \
        static constexpr bool kIsMemoryImage = false;                        \
    };

#define SERIALIZE_COMMA ,
DEFINE_CONTAINER_SERIALIZE_TRAITS(class T SERIALIZE_COMMA class A, std::vector<T SERIALIZE_COMMA A>, "vector")
DEFINE_CONTAINER_SERIALIZE_TRAITS(class T SERIALIZE_COMMA class A, std::list<T SERIALIZE_COMMA A>, "list")
DEFINE_CONTAINER_SERIALIZE_TRAITS(class T SERIALIZE_COMMA class C SERIALIZE_COMMA class A,
                                  std::set<T SERIALIZE_COMMA C SERIALIZE_COMMA A>, "set")
DEFINE_CONTAINER_SERIALIZE_TRAITS(class K SERIALIZE_COMMA class V SERIALIZE_COMMA class C SERIALIZE_COMMA class A,
                                  std::map<K SERIALIZE_COMMA V SERIALIZE_COMMA C SERIALIZE_COMMA A>, "map")
#undef SERIALIZE_COMMA
#undef DEFINE_CONTAINER_SERIALIZE_TRAITS

template <class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString(const value_type*) { return "pair"; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

// Persistent pointers: the pair "m_FileID", "m_PathID"; each back-end decides what the
// instance ID becomes, and whether it is stored back.
template <class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString(const PPtr<T>*) { return PPtr<T>::GetTypeString().c_str(); }
    template <class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        std::int32_t instanceID = data.GetInstanceID();
        if (transfer.TransferPPtr(instanceID))
            data.SetInstanceID(instanceID);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

// A lazy slot is stored like a persistent pointer; what is read or remapped goes back
// into the slot in its ID form, to be resolved on first use.
template <class T>
struct SerializeTraits<LazyObjectPtr<T>>
{
    static const char* GetTypeString(const LazyObjectPtr<T>*) { return PPtr<T>::GetTypeString().c_str(); }
    template <class TransferFunction>
    static void Transfer(LazyObjectPtr<T>& data, TransferFunction& transfer)
    {
        std::int32_t instanceID = data.GetInstanceID();
        if (transfer.TransferPPtr(instanceID))
            data.SetInstanceID(instanceID);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = false;
};

class TypeTreeBuilder;
class SafeBinaryRead;

// A vector of unsigned ints whose stored elements are "UInt32". The streamed back-ends
// move the same bytes either way and transfer the vector itself, so loading pays nothing;
// only the tree builder and the converting reader, which see element type names, go
// through a copy of the named type.
template <class TransferFunction>
void TransferArrayOfUInt32(TransferFunction& transfer, std::vector<std::uint32_t>& values, const char* name,
                           std::uint32_t fieldFlags = 0)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        std::vector<UInt32Element> named;
        transfer.Transfer(named, name, fieldFlags);
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Starts from the current values, which a field the data lacks leaves in place.
        std::vector<UInt32Element> named(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            named[i].value = values[i];
        transfer.Transfer(named, name, fieldFlags);
        values.resize(named.size());
        for (std::size_t i = 0; i < named.size(); ++i)
            values[i] = named[i].value;
    }
    else
        transfer.Transfer(values, name, fieldFlags);
}

template <class T>
const char* SerializeTypeString(const T& data)
{
    return SerializeTraits<T>::GetTypeString(&data);
}
