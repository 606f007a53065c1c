/*
 * Reads objects whose stored layout may differ from the current one by looking up each requested
 * field by name in the stored type tree. BeginField pushes the found node and its byte position on
 * m_StackInfo, leaf reads seek to the position on top, and EndField pops it, so the calls must
 * nest. Positions are worked out by skipping the stored siblings before a field, and the parent's
 * entry remembers the last child found to shorten the next skip. Arrays add a record to
 * m_PositionInArray that does the same for elements. Once the cache reports corruption, skipping
 * no longer advances.
 */
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::uint32_t kAlignmentFlags = kAlignBytesFieldFlag | kAnyChildUsesAlignBytesFieldFlag;

// True when a node takes the same number of bytes wherever it starts, so the place of the n-th one
// in a row can be multiplied out. A negative byteCount marks a size that varies.
bool IsFixedUnaligned(const TypeTree& node)
{
    return node.byteCount >= 0 && (node.fieldFlags & kAlignmentFlags) == 0;
}
} // namespace

void SafeBinaryRead::Init(BlockCacher& cacher, const TypeTree& storedTree, std::int64_t byteStart,
                          std::int64_t byteSize, std::uint32_t options, std::int64_t alignmentOrigin)
{
    m_Cache.Init(cacher, byteStart, byteSize, alignmentOrigin);
    InitForObject(storedTree, byteStart, byteSize, options);
}

// Resets everything tied to one object but leaves m_Cache alone, so the cache has to be set up
// separately, as Init does. The lookup tables must go because they are keyed by node addresses,
// which another tree may reuse. The sets of reported fields stay, so a warning is not repeated for
// the next object.
void SafeBinaryRead::InitForObject(const TypeTree& storedTree, std::int64_t byteStart, std::int64_t byteSize,
                                   std::uint32_t options)
{
    m_OldBaseType = &storedTree;
    m_BaseBytePosition = byteStart;
    m_BaseByteSize = byteSize;
    m_Flags = options;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    m_MinimumBytes.clear();
    m_HoldsArray.clear();
    m_Resolutions.reset();
    m_LastUnreadable = nullptr;
}

void SafeBinaryRead::CreateSubReader(SafeBinaryRead& subReader)
{
    if (m_StackInfo.empty())
        return;
    const StackedInfo& info = m_StackInfo.back();
    // The sub-reader's range runs from the open field to the end of this reader's range, not to
    // the end of the field. It keeps the same alignment origin, so padding falls in the same
    // places.
    const std::int64_t size = m_Cache.GetRangeEnd() - info.bytePosition;
    subReader.m_Cache.Init(*m_Cache.GetCacher(), info.bytePosition, size, m_Cache.GetAlignmentOrigin());
    subReader.InitForObject(*info.type, info.bytePosition, size, m_Flags);
}

int SafeBinaryRead::BeginField(const char* name, const char* typeName, ConversionFunction* converter)
{
    if (m_OldBaseType == nullptr)
        return kNotFound;
    if (m_StackInfo.empty())
    {
        // The first field opened is the object itself. A different name is only logged, and its
        // type is not compared: the root counts as matching.
        if (m_OldBaseType->m_Name != name)
            ErrorString("name != m_OldBaseType->m_Name");
        m_StackInfo.push_back({m_OldBaseType, typeName, m_BaseBytePosition, 1, m_OldBaseType->children.begin(),
                               m_BaseBytePosition, 0, -1});
        return kMatchesType;
    }

    StackedInfo& info = m_StackInfo.back();
    if (!m_Resolutions)
        m_Resolutions.reset(new CachedResolution[kResolutionCacheSize]);
    // Slots are chosen by the text addresses, but a hit needs equal texts: routines may
    // build names in a reused buffer.
    std::uint64_t hash = reinterpret_cast<std::uintptr_t>(info.type) ^ static_cast<std::uint64_t>(info.cachedOrdinal);
    hash = (hash ^ reinterpret_cast<std::uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    hash = (hash ^ reinterpret_cast<std::uintptr_t>(typeName)) * 0x9E3779B97F4A7C15ull;
    CachedResolution& cached = m_Resolutions[(hash >> 32) % kResolutionCacheSize];
    // The start ordinal belongs to the match because the search begins at the cached child: with
    // children a, b, a the name a resolves to 0 from ordinal 0 but to 2 from ordinal 1. The
    // parent's requested type matters as well, since old field names are looked up by it. A slot
    // that does not match is simply overwritten.
    if (cached.parent != info.type || cached.startOrdinal != info.cachedOrdinal || cached.name != name ||
        cached.typeName != typeName || cached.parentTypeName != info.requestedType)
    {
        cached.parent = info.type;
        cached.startOrdinal = info.cachedOrdinal;
        cached.name = name;
        cached.typeName = typeName;
        cached.parentTypeName = info.requestedType;
        cached.resolution = ResolveField(info, name, typeName);
    }
    const FieldResolution resolution = cached.resolution;
    if (resolution.ordinal < 0)
        return kNotFound;

    // The found field's position: skip the stored fields before it, from the cached child
    // when the field lies at or after it, else from the first.
    auto child = info.cachedIterator;
    int ordinal = info.cachedOrdinal;
    std::int64_t position = info.cachedBytePosition;
    if (resolution.ordinal < ordinal)
    {
        child = info.type->children.begin();
        ordinal = 0;
        position = info.bytePosition;
    }
    for (; ordinal < resolution.ordinal; ++ordinal, ++child)
        position = SkipStoredNode(*child, position);
    // The found child itself is remembered, not the one after it, so asking for the same name
    // again skips nothing. In an array the remembered position stays that of the first element,
    // because the step to the current element comes later.
    info.cachedIterator = child;
    info.cachedOrdinal = ordinal;
    info.cachedBytePosition = position;

    // Child 0 of an array is its size and occurs once; the child after it stands for all elements,
    // so its position depends on the running index. The record exists only between BeginArray and
    // EndArray.
    if (info.type->isArray && info.arrayRecord >= 0 && ordinal != 0)
        position = LocateArrayElement(info, *child, position);

    const TypeTree& found = *child;
    // The entry is pushed for a field that needs conversion too, so a result other than kNotFound
    // obliges the caller to call EndField. The version starts at 1 until SetClassVersion changes
    // it.
    m_StackInfo.push_back({&found, typeName, position, 1, found.children.begin(), position, 0, -1});
    if (resolution.result == kNeedConversion && converter != nullptr)
        *converter = resolution.converter;
    return resolution.result;
}

// Works on the tree alone and reads no stored bytes, which is why BeginField can reuse the outcome
// for other elements with the same parent node. An ordinal of -1 means no child fits.
SafeBinaryRead::FieldResolution SafeBinaryRead::ResolveField(const StackedInfo& info, const char* name,
                                                             const char* typeName)
{
    const TypeTree::TypeTreeList& children = info.type->children;
    const std::string_view wanted(name);
    FieldResolution resolution{-1, children.end(), kNotFound, nullptr};

    // The first child of that name from the cached child on; failing that, one pass from
    // the start that alone also accepts the field's old names.
    int ordinal = info.cachedOrdinal;
    for (auto child = info.cachedIterator; child != children.end(); ++child, ++ordinal)
    {
        if (std::string_view(child->m_Name) == wanted)
        {
            resolution.ordinal = ordinal;
            resolution.child = child;
            break;
        }
    }
    if (resolution.ordinal < 0)
    {
        const auto* oldNames = FindOldFieldNames(info.requestedType, wanted);
        ordinal = 0;
        for (auto child = children.begin(); child != children.end(); ++child, ++ordinal)
        {
            if (std::string_view(child->m_Name) == wanted ||
                (oldNames != nullptr && oldNames->count(child->m_Name) != 0))
            {
                resolution.ordinal = ordinal;
                resolution.child = child;
                break;
            }
        }
        if (resolution.ordinal < 0)
            return resolution;
    }

    const TypeTree& found = *resolution.child;
    // The fast path is reported only for nodes of fixed size without padding; other readable nodes
    // get the plain match.
    if (IsTypeNameReadableAs(found.typeName, typeName))
        resolution.result = IsFixedUnaligned(found) ? kFastPathMatchesType : kMatchesType;
    else
    {
        resolution.result = kNeedConversion;
        resolution.converter = FindConverter(found.typeName, typeName);
    }
    return resolution;
}

// Each call moves on to the next element, so an element must be begun exactly once per turn. With
// dataStart 100 and fixed elements of 12 bytes, index 3 lies at 136.
std::int64_t SafeBinaryRead::LocateArrayElement(StackedInfo& info, const TypeTree& element, std::int64_t dataStart)
{
    ArrayPositionInfo& array = m_PositionInArray[info.arrayRecord];
    const std::int32_t index = array.nextIndex;
    array.nextIndex++;
    if (IsFixedUnaligned(element))
        return dataStart + static_cast<std::int64_t>(index) * element.byteCount;

    std::int64_t position = dataStart;
    std::int32_t at = 0;
    // Elements of varying size are walked from the last one located, so reading in order skips one
    // element per call instead of starting over at the first.
    if (index >= array.lastIndex)
    {
        position = array.lastPosition;
        at = array.lastIndex;
    }
    for (; at < index && !m_Cache.IsCorrupted(); ++at)
        position = SkipStoredNode(element, position);
    array.lastPosition = position;
    array.lastIndex = index;
    return position;
}

void SafeBinaryRead::EndField()
{
    if (!m_StackInfo.empty())
        m_StackInfo.pop_back();
}

// On false nothing was pushed, so EndArray must not follow.
bool SafeBinaryRead::BeginArray(const char* name, const char* typeName, std::int32_t& count)
{
    if (BeginField(name, typeName, nullptr) == kNotFound)
        return false;
    TransferWithTypeString(count, "size", "SInt32");
    // The INT32_MAX keeps the first lookup from resuming at a remembered position, as none exists
    // yet; it starts from the array's data instead.
    m_PositionInArray.push_back({0, -1, INT32_MAX});
    m_StackInfo.back().arrayRecord = static_cast<int>(m_PositionInArray.size() - 1);
    return true;
}

void SafeBinaryRead::EndArray()
{
    // Records are indexed from the stack entries, so inner arrays must end before outer ones.
    if (!m_PositionInArray.empty())
        m_PositionInArray.pop_back();
    EndField();
}

// An array node holds its size first and its element second; null means there is no element node.
const TypeTree* SafeBinaryRead::CurrentArrayElement() const
{
    if (m_StackInfo.empty())
        return nullptr;
    const TypeTree::TypeTreeList& children = m_StackInfo.back().type->children;
    if (children.size() < 2)
        return nullptr;
    return &*std::next(children.begin());
}

// Moves the cache's cursor and does not put it back; leaf reads do not mind, as they seek to their
// own position first.
std::int32_t SafeBinaryRead::ReadStoredCount(std::int64_t position)
{
    std::int32_t count = 0;
    m_Cache.SeekToPosition(position);
    m_Cache.Read(&count, sizeof(count));
    if (ConvertEndianess())
        SwapEndianBytes(count);
    return count;
}

// Returns the position just after a stored node, reading only the array counts it needs. An array
// at 20 with 3 unpadded elements of 2 bytes ends at 20 + 4 + 6 = 30, before any padding of its
// own.
std::int64_t SafeBinaryRead::SkipStoredNode(const TypeTree& node, std::int64_t position)
{
    if (m_Cache.IsCorrupted())
        return position;
    // Padding inside children depends on where the node starts, so it rules out the fixed size.
    // The node's own padding does not, since it is added at the end.
    if (node.byteCount >= 0 && (node.fieldFlags & kAnyChildUsesAlignBytesFieldFlag) == 0)
        position += node.byteCount;
    else if (node.isArray)
    {
        const std::int32_t count = ReadStoredCount(position);
        position += 4;
        const TypeTree* element = node.children.size() >= 2 ? &*std::next(node.children.begin()) : nullptr;
        if (element != nullptr && count != 0)
        {
            // Skipping allocates nothing, so only counts of elements that take bytes are checked.
            const std::int64_t minimumBytes = MinimumBytesOf(*element);
            // A negative count is put to the check even when elements may take no bytes. On
            // refusal the position just after the count is returned.
            if ((count < 0 || minimumBytes > 0) && !m_Cache.AcceptArray(position, count, minimumBytes))
                return position;
            if (IsFixedUnaligned(*element))
                position += static_cast<std::int64_t>(count) * element->byteCount;
            else
            {
                for (std::int32_t i = 0; i < count && !m_Cache.IsCorrupted(); ++i)
                {
                    const std::int64_t next = SkipStoredNode(*element, position);
                    // An element without arrays that took no bytes takes none the next time either.
                    if (next == position && !HoldsArray(*element))
                        break;
                    position = next;
                }
            }
        }
    }
    else
    {
        for (const TypeTree& child : node.children)
            position = SkipStoredNode(child, position);
    }
    if (node.fieldFlags & kAlignBytesFieldFlag)
        position = m_Cache.AlignedPosition(position);
    return position;
}

// Remembers the result per node, so an array node met again, as inside another array's elements,
// does not have its element's subtree measured anew.
std::int64_t SafeBinaryRead::MinimumBytesOf(const TypeTree& node)
{
    auto found = m_MinimumBytes.find(&node);
    if (found != m_MinimumBytes.end())
        return found->second;
    const std::int64_t bytes = MinimumStoredByteCount(node);
    m_MinimumBytes.emplace(&node, bytes);
    return bytes;
}

// True if the node or anything below it is an array; remembered per node because the skip loop may
// ask for each element.
bool SafeBinaryRead::HoldsArray(const TypeTree& node)
{
    auto found = m_HoldsArray.find(&node);
    if (found != m_HoldsArray.end())
        return found->second;
    bool holds = node.isArray != 0;
    for (const TypeTree& child : node.children)
        holds = holds || HoldsArray(child);
    m_HoldsArray.emplace(&node, holds);
    return holds;
}

void SafeBinaryRead::ReportUnreadableField(const char* name, const char* typeName)
{
    // The field must still be open, since its stored type is taken from the top of the stack.
    // Comparing with the last node reported lets a run of array elements return before a key is
    // built.
    if (m_StackInfo.empty() || m_StackInfo.back().type == m_LastUnreadable)
        return;
    const TypeTree& stored = *m_StackInfo.back().type;
    m_LastUnreadable = &stored;
    const char* className = m_StackInfo.front().requestedType;
    // The zero character keeps the two parts apart: without it, class ab with field c and class a
    // with field bc would share a key.
    std::string key = std::string(className) + '\0' + name;
    std::set<std::string, std::less<>>& reported = m_ReportedFields != nullptr ? *m_ReportedFields : m_OwnReportedFields;
    if (!reported.insert(std::move(key)).second)
        return;
    WarningString(FormatString("%s: the stored field %s of type %s cannot be read as %s; it keeps its default",
                               className, name, stored.typeName.c_str(), typeName));
}

void SafeBinaryRead::ReadLeaf(void* destination, int size)
{
    if (m_StackInfo.empty())
        return;
    // Seeking to the field's own position lets fields be read in another order than they were
    // stored in.
    m_Cache.SeekToPosition(m_StackInfo.back().bytePosition);
    m_Cache.Read(destination, static_cast<std::size_t>(size));
}

void SafeBinaryRead::ReadValue8(void* destination)
{
    ReadLeaf(destination, 1);
}

void SafeBinaryRead::ReadSInt16(void* destination)
{
    ReadLeaf(destination, 2);
    if (ConvertEndianess())
    {
        // The swap goes through a local copy because destination is an untyped pointer that may
        // not be aligned for the number.
        std::uint16_t value;
        std::memcpy(&value, destination, 2);
        SwapEndianBytes(value);
        std::memcpy(destination, &value, 2);
    }
}

void SafeBinaryRead::ReadValue32(void* destination)
{
    ReadLeaf(destination, 4);
    if (ConvertEndianess())
    {
        std::uint32_t value;
        std::memcpy(&value, destination, 4);
        SwapEndianBytes(value);
        std::memcpy(destination, &value, 4);
    }
}

void SafeBinaryRead::ReadValue64(void* destination)
{
    ReadLeaf(destination, 8);
    if (ConvertEndianess())
    {
        std::uint64_t value;
        std::memcpy(&value, destination, 8);
        SwapEndianBytes(value);
        std::memcpy(destination, &value, 8);
    }
}

bool SafeBinaryRead::TransferPPtr(std::int32_t& instanceID)
{
    std::int32_t fileID = 0;
    std::int32_t pathID = 0;
    // Both words are looked up as children of the open node, so the pointer's own field must have
    // been begun. The order of the two in the stored tree does not matter.
    TransferWithTypeString(fileID, "m_FileID", "SInt32");
    TransferWithTypeString(pathID, "m_PathID", "SInt32");
    if (NeedsInstanceIDRemapping())
        FileAndPathIDToInstanceID(fileID, pathID, instanceID);
    else
        instanceID = fileID;
    return true;
}

void SafeBinaryRead::TransferTypelessData(const char* name, std::int32_t& byteCount, std::int64_t& position,
                                          std::uint32_t)
{
    // Set first, so a missing field leaves a count of 0 and a negative position that cannot be
    // mistaken for a real one.
    byteCount = 0;
    position = -6666;
    if (BeginField(name, "TypelessData", nullptr) == kNotFound)
        return;
    std::int32_t count = 0;
    TransferWithTypeString(count, "size", "SInt32");
    std::int64_t dataPosition = -6666;
    // Opened only to learn where the bytes start. No array record was made for this field, so the
    // position is that of the first byte, not of a running element.
    if (BeginField("data", "UInt8", nullptr) != kNotFound)
    {
        dataPosition = m_StackInfo.back().bytePosition;
        EndField();
    }
    if (dataPosition < 0 || !m_Cache.AcceptArray(dataPosition, count, 1))
        count = 0;
    byteCount = count;
    position = dataPosition;
    EndField();
}

void SafeBinaryRead::ReadTypelessDataAt(std::int64_t position, std::int64_t offset, std::int32_t size,
                                        void* destination)
{
    if (destination == nullptr || size == 0)
        return;
    // The cursor is put back afterwards, so fetching the bytes does not disturb reads that follow.
    // A position of 200 with offset 16 reads from 216.
    const std::int64_t resume = m_Cache.GetPosition();
    m_Cache.SeekToPosition(position + offset);
    m_Cache.ReadDirect(destination, size);
    m_Cache.SeekToPosition(resume);
}

// Applies to the field open at the moment, so it must come before StoredVersionMatches for that
// same field; otherwise the stored version is compared with 1.
void SafeBinaryRead::SetClassVersion(int version)
{
    if (!m_StackInfo.empty())
        m_StackInfo.back().version = version;
}

bool SafeBinaryRead::StoredVersionMatches() const
{
    return !m_StackInfo.empty() && m_StackInfo.back().type->version == m_StackInfo.back().version;
}

// Compares with the given version and ignores the one set by SetClassVersion; false when no field
// is open.
bool SafeBinaryRead::StoredVersionIs(int version) const
{
    return !m_StackInfo.empty() && m_StackInfo.back().type->version == version;
}
