#pragma once
// What every transfer back-end shares: the options word given by the caller and a
// user value.

#include <cstdint>

// Bits of the options word given to every back-end.
enum TransferOptions : std::uint32_t
{
    kNoTransferOptions = 0,
    // Pointers are stored as (m_FileID, m_PathID) and translated through the persistent
    // manager; without it a stored pointer's first word is the instance ID itself.
    kReadWriteFromSerializedFile = 0x1,
    // A tree built to bind fields by path (components then skip their game object).
    kBuildTreeForFieldBinding = 0x2,
    // Reference remapping clears pointers whose fields carry kClearOnCloneFieldFlag.
    kClearFlaggedPointersOnRemap = 0x4,
    kSerializeGameRelease = 0x100,
    // The stored data is big-endian.
    kSwapEndianess = 0x200,
    kBuildingCurrentTypeTree = 0x2000,
    kLoadingOnLoadThread = 0x800000,
};

class TransferBase
{
public:
    explicit TransferBase(std::uint32_t options = 0) : m_Flags(options) {}

    std::uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(std::uint32_t options) { m_Flags = options; }
    std::int32_t GetUserData() const { return m_UserData; }
    void SetUserData(std::int32_t value) { m_UserData = value; }

    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }

    // Only the converting reader knows the version stored with the data; the others
    // read data of the current layout.
    bool StoredVersionIs(int) const { return false; }
    bool StoredVersionMatches() const { return true; }

    // Field flags that a type's routine adds to its own field; only trees record them.
    void AddCurrentFieldFlags(std::uint32_t) {}

protected:
    std::uint32_t m_Flags;
    std::int32_t m_UserData = 0;
};
