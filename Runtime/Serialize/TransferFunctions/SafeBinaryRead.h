#pragma once
// The converting reader: the class's routine runs as usual, but every field it asks
// for is looked up by name in the tree stored with the data. Fields the data lacks keep
// their values, stored fields nobody asks for are skipped, and fields stored under
// another type are read through an equivalence or a converter, or left alone.

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Serialize/TypeTree.h"

#include <climits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

class SafeBinaryRead : public TransferBase
{
public:
    // Results of BeginField.
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        // Fixed size without alignment: the bytes may be read in place.
        kFastPathMatchesType = 2,
        kNeedConversion = -1,
    };

    SafeBinaryRead() = default;
    SafeBinaryRead(const SafeBinaryRead&) = delete;
    SafeBinaryRead& operator=(const SafeBinaryRead&) = delete;

    // The reader's cursor and its stored tree over the object's bytes [start, start + size),
    // aligned from `alignmentOrigin` (the header offset of the file that holds them).
    void Init(BlockCacher& cacher, const TypeTree& storedTree, std::int64_t byteStart, std::int64_t byteSize,
              std::uint32_t options, std::int64_t alignmentOrigin = 0);
    // The stored tree alone; the cursor is initialised over the same range by the caller.
    void InitForObject(const TypeTree& storedTree, std::int64_t byteStart, std::int64_t byteSize,
                       std::uint32_t options);
    BlockCacheReader& GetCachedReader() { return m_Cache; }
    // Where the fields already reported as unreadable are kept, so that a file reports
    // each class's field once over all its objects; without one, each reader keeps its own.
    void SetReportedFields(std::set<std::string, std::less<>>* reported) { m_ReportedFields = reported; }
    // A reader rooted at the current field, from its position to the end of this range.
    void CreateSubReader(SafeBinaryRead& subReader);

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsBuildingTypeTree() const { return false; }
    bool IsRemappingPPtrs() const { return false; }

    template <class T>
    void Transfer(T& data, const char* name, std::uint32_t fieldFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), fieldFlags);
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, std::uint32_t = 0)
    {
        ConversionFunction converter = nullptr;
        const int result = BeginField(name, typeName, &converter);
        if (result == kNotFound)
            return;
        if (result == kNeedConversion)
        {
            if (converter != nullptr)
                converter(&data, *this);
            else
                ReportUnreadableField(name, typeName);
        }
        else
            TransferFound(data, result, typeName);
        EndField();
    }

    // A primitive at the current field's position.
    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            std::uint8_t byte = 0;
            ReadValue8(&byte);
            data = byte != 0;
        }
        else if constexpr (sizeof(T) == 1)
            ReadValue8(&data);
        else if constexpr (sizeof(T) == 2)
            ReadSInt16(&data);
        else if constexpr (sizeof(T) == 4 && std::is_integral_v<T>)
            ReadIntValue32(&data);
        else if constexpr (sizeof(T) == 4)
            ReadValue32(&data);
        else
            ReadValue64(&data);
    }

    template <class C>
    void TransferArray(C& data, const char* name = "Array", std::uint32_t = 0)
    {
        typedef ContainerElementType<C> Element;
        if constexpr (IsAssociativeContainer<C>::value)
        {
            std::vector<Element> elements = CopyContainerToVector(data);
            if (TransferStoredArray(elements, name))
                AssignContainerFromVector(data, elements);
        }
        else
            TransferStoredArray(data, name);
    }

    bool TransferPPtr(std::int32_t& instanceID);

    // Count and position of the stored bytes; 0 and -6666 when the data lacks the field.
    void TransferTypelessData(const char* name, std::int32_t& byteCount, std::int64_t& position,
                              std::uint32_t fieldFlags = 0);
    void ReadTypelessDataAt(std::int64_t position, std::int64_t offset, std::int32_t size, void* destination);
    void TypelessDataContent(std::int64_t position, std::int64_t offset, std::int32_t size, void* data)
    {
        ReadTypelessDataAt(position, offset, size, data);
    }

    // Positions come from the stored tree.
    void Align() {}
    // The version the routine expects for the current field.
    void SetClassVersion(int version);
    bool StoredVersionMatches() const;
    bool StoredVersionIs(int version) const;

    int BeginField(const char* name, const char* typeName, ConversionFunction* converter);
    void EndField();
    bool BeginArray(const char* name, const char* typeName, std::int32_t& count);
    void EndArray();

    // Leaf reads at the current field's position, reversed for big-endian data.
    void ReadValue8(void* destination);
    // Any 16-bit value (signed or not).
    void ReadSInt16(void* destination);
    void ReadIntValue32(void* destination) { ReadValue32(destination); }
    void ReadValue32(void* destination);
    void ReadValue64(void* destination);

    // Converters read the current stored field with its stored width.
    template <class T>
    void ReadStoredValue(T& value);

    // After BeginField found the field but nothing reads its stored type as the requested
    // one: the field keeps its value, and the first time per class and field says so.
    void ReportUnreadableField(const char* name, const char* typeName);

    const TypeTree* GetCurrentStoredNode() const { return m_StackInfo.empty() ? nullptr : m_StackInfo.back().type; }

private:
    struct StackedInfo
    {
        const TypeTree* type;
        const char* requestedType;
        std::int64_t bytePosition;
        int version;
        TypeTree::TypeTreeList::const_iterator cachedIterator;
        std::int64_t cachedBytePosition;
        int cachedOrdinal;
        // The array record of an entry entered through BeginArray, else -1.
        int arrayRecord;
    };

    struct ArrayPositionInfo
    {
        std::int32_t nextIndex;
        std::int64_t lastPosition;
        std::int32_t lastIndex;
    };

    template <class T>
    static constexpr int ExpectedClassVersion()
    {
        if constexpr (requires { SerializeTraits<T>::kClassVersion; })
            return SerializeTraits<T>::kClassVersion;
        else
            return 1;
    }

    // Values whose stored bytes equal their memory, stored under the same type name,
    // size and version, are copied as they are.
    template <class T>
    bool IsStoredMemoryImageOf(const TypeTree& stored, const char* typeName) const
    {
        if constexpr (std::is_same_v<T, bool> || !(SerializeTraits<T>::kIsMemoryImage || SerializeTraits<T>::kIsBasicType))
            return false;
        else
        {
            if (ConvertEndianess() && !SerializeTraits<T>::kIsBasicType)
                return false;
            return stored.byteCount == static_cast<std::int32_t>(sizeof(T)) &&
                   stored.version == ExpectedClassVersion<T>() && stored.typeName == typeName;
        }
    }

    template <class T>
    void TransferFound(T& data, int result, const char* typeName)
    {
        if constexpr (SerializeTraits<T>::kIsBasicType)
            TransferBasicData(data);
        else
        {
            if constexpr (SerializeTraits<T>::kIsMemoryImage)
            {
                if (result == kFastPathMatchesType && IsStoredMemoryImageOf<T>(*m_StackInfo.back().type, typeName))
                {
                    m_Cache.SeekToPosition(m_StackInfo.back().bytePosition);
                    m_Cache.Read(&data, sizeof(T));
                    return;
                }
            }
            SerializeTraits<T>::Transfer(data, *this);
        }
    }

    template <class C>
    bool TransferStoredArray(C& data, const char* name);

    const TypeTree* CurrentArrayElement() const;
    std::int64_t SkipStoredNode(const TypeTree& node, std::int64_t position);
    std::int32_t ReadStoredCount(std::int64_t position);
    std::int64_t MinimumBytesOf(const TypeTree& node);
    bool HoldsArray(const TypeTree& node);
    std::int64_t LocateArrayElement(StackedInfo& info, const TypeTree& element, std::int64_t dataStart);
    void ReadLeaf(void* destination, int size);

    BlockCacheReader m_Cache;
    const TypeTree* m_OldBaseType = nullptr;
    std::int64_t m_BaseBytePosition = 0;
    std::int64_t m_BaseByteSize = 0;
    std::vector<StackedInfo> m_StackInfo;
    std::vector<ArrayPositionInfo> m_PositionInArray;
    std::unordered_map<const TypeTree*, std::int64_t> m_MinimumBytes;
    std::unordered_map<const TypeTree*, bool> m_HoldsArray;
    std::set<std::string, std::less<>>* m_ReportedFields = nullptr;
    std::set<std::string, std::less<>> m_OwnReportedFields;
    // The stored node reported last: the elements of an array repeat it.
    const TypeTree* m_LastUnreadable = nullptr;

    // What a field request resolved to, kept so that the elements of an array (and any
    // repeated request) skip the name and type comparisons after the first. A request is
    // the stored parent, the child the search starts from, and the three name texts.
    struct FieldResolution
    {
        // -1 when the data lacks the field.
        int ordinal;
        TypeTree::TypeTreeList::const_iterator child;
        int result;
        ConversionFunction converter;
    };
    // A small direct-mapped cache: a colliding request simply resolves again.
    struct CachedResolution
    {
        const TypeTree* parent = nullptr;
        int startOrdinal = 0;
        std::string name;
        std::string typeName;
        std::string parentTypeName;
        FieldResolution resolution;
    };
    static constexpr std::size_t kResolutionCacheSize = 64;
    FieldResolution ResolveField(const StackedInfo& info, const char* name, const char* typeName);
    std::unique_ptr<CachedResolution[]> m_Resolutions;
};

template <class C>
bool SafeBinaryRead::TransferStoredArray(C& data, const char* name)
{
    typedef ContainerElementType<C> Element;
    std::int32_t count = static_cast<std::int32_t>(data.size());
    const std::size_t keptCount = data.size();
    if (!BeginArray(name, "Array", count))
        return false;
    const TypeTree* element = CurrentArrayElement();
    const std::int64_t minimumBytes = element != nullptr ? MinimumBytesOf(*element) : 0;
    // The elements follow the 4-byte count.
    if (!m_Cache.AcceptArray(m_StackInfo.back().bytePosition + 4, count, minimumBytes))
        count = 0;
    data.resize(static_cast<std::size_t>(count));
    if (count != 0)
    {
        const char* elementTypeName = SerializeTraits<Element>::GetTypeString(nullptr);
        const int result = BeginField("data", elementTypeName, nullptr);
        if (result == kFastPathMatchesType)
        {
            const std::size_t dataEntry = m_StackInfo.size() - 1;
            const std::int64_t dataStart = m_StackInfo[dataEntry].bytePosition;
            const std::int64_t elementSize = m_StackInfo[dataEntry].type->byteCount;
            bool done = false;
            if constexpr (IsContiguousContainer<C>::value)
            {
                if (IsStoredMemoryImageOf<Element>(*m_StackInfo[dataEntry].type, elementTypeName))
                {
                    m_Cache.SeekToPosition(dataStart);
                    m_Cache.ReadDirect(&*data.begin(), static_cast<std::int64_t>(count) * sizeof(Element));
                    if constexpr (SerializeTraits<Element>::kIsBasicType && sizeof(Element) > 1)
                    {
                        if (ConvertEndianess())
                            for (Element& value : data)
                                SwapEndianBytes(value);
                    }
                    done = true;
                }
            }
            if (!done)
            {
                // Elements that take no bytes all read the same stored bytes. What reading one
                // changes that a later one sees is the cursor's corrupted state and what is
                // left of its budget of elements without bytes (arrays below them draw on it);
                // so once an element left both as it found them, every later element that
                // starts from the same value reads to the same result: up to a million of
                // them are copies of it instead of being read.
                const bool sameForEach = elementSize == 0;
                std::int64_t index = 0;
                constexpr bool kCopyable = std::is_copy_constructible_v<Element> && std::is_copy_assignable_v<Element>;
                std::optional<std::conditional_t<kCopyable, Element, int>> repeated;
                ForEachElement(data, [&](Element& value) {
                    if constexpr (kCopyable)
                    {
                        if (repeated)
                        {
                            value = *repeated;
                            return;
                        }
                    }
                    StackedInfo& entry = m_StackInfo[dataEntry];
                    entry.bytePosition = dataStart + index * elementSize;
                    entry.cachedIterator = entry.type->children.begin();
                    entry.cachedBytePosition = entry.bytePosition;
                    entry.cachedOrdinal = 0;
                    const bool corruptedBefore = m_Cache.IsCorrupted();
                    const std::int64_t budgetBefore = m_Cache.GetZeroWidthBudget();
                    TransferFound(value, kFastPathMatchesType, elementTypeName);
                    // Elements kept from before the read start from values of their own.
                    if constexpr (kCopyable)
                    {
                        if (sameForEach && static_cast<std::size_t>(index) >= keptCount &&
                            corruptedBefore == m_Cache.IsCorrupted() && budgetBefore == m_Cache.GetZeroWidthBudget())
                            repeated.emplace(value);
                    }
                    ++index;
                });
            }
            EndField();
        }
        else if (result != kNotFound)
        {
            // Each element is found again as "data", walking on from the last one.
            EndField();
            m_PositionInArray.back().nextIndex = 0;
            ForEachElement(data, [&](Element& value) { TransferWithTypeString(value, "data", elementTypeName); });
        }
    }
    EndArray();
    return true;
}

template <class T>
void SafeBinaryRead::ReadStoredValue(T& value)
{
    // The current entry is the stored field itself: its value is read at its position with
    // its stored width, bounded by this reader's range.
    value = T();
    if (m_StackInfo.empty() || m_Cache.IsCorrupted())
        return;
    TransferBasicData(value);
}
