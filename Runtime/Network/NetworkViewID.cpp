/*
 * Packs a view ID into 16 or 32 bits and reads it back. The first bit gives the width and a later
 * flag tells scene IDs from allocated ones, so Read can undo Write without a separate length or
 * type field. Write asks IsPackable first, which keeps each number within the width of its field.
 */
#include "Runtime/Network/NetworkViewID.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

bool NetworkViewID::IsPackable() const
{
    if (type == kScene)
        return id <= kMaxSceneID && levelPrefix >= 0 && levelPrefix <= kMaxLevelPrefix;
    // The level prefix of an allocated ID is not checked because it is not sent: it reads back as
    // 0.
    return type == kAllocated && id <= kMaxAllocatedID;
}

bool NetworkViewID::Write(BitStream& stream) const
{
    if (!IsPackable())
    {
        ErrorString(FormatString("View ID %s cannot be sent: it is beyond the range a view ID can carry.",
                                 ToString().c_str()));
        return false;
    }
    if (type == kScene)
    {
        // Prefix 15 with ID 1023 still fits the 4-bit and 10-bit fields, 16 bits with the two
        // flags; prefix 16 or ID 1024 takes the 32-bit form.
        if (id < 1024 && levelPrefix <= 15)
        {
            stream.WriteBool(false);
            stream.WriteBool(false);
            stream.WriteNumber(uint32_t(levelPrefix), 4);
            stream.WriteNumber(id, 10);
        }
        else
        {
            stream.WriteBool(true);
            stream.WriteBool(false);
            stream.WriteBool(false);
            stream.WriteNumber(uint32_t(levelPrefix), 15);
            stream.WriteNumber(id, 14);
        }
    }
    else if (id <= 16383)
    {
        stream.WriteBool(false);
        stream.WriteBool(true);
        stream.WriteNumber(id, 14);
    }
    else
    {
        stream.WriteBool(true);
        stream.WriteBool(false);
        stream.WriteBool(true);
        stream.WriteNumber(id, 29);
    }
    return true;
}

bool NetworkViewID::Read(BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool wide = false, bit = false;
    stream.ReadBool(wide);
    uint32_t prefix = 0, value = 0;
    if (!wide)
    {
        stream.ReadBool(bit);
        if (bit)
            stream.ReadNumber(value, 14);
        else
        {
            stream.ReadNumber(prefix, 4);
            stream.ReadNumber(value, 10);
        }
    }
    else
    {
        stream.ReadBool(bit);
        // The reserved 64-bit form is never written: it reads as the zero ID.
        if (bit)
            return stream.GetNumberOfUnreadBits() >= 62;
        // Two flags are consumed by now, so 30 bits of the 32-bit form remain: the type flag and
        // 29 bits of value.
        if (stream.GetNumberOfUnreadBits() < 30)
            return false;
        stream.ReadBool(bit);
        if (bit)
            stream.ReadNumber(value, 29);
        else
        {
            stream.ReadNumber(prefix, 15);
            stream.ReadNumber(value, 14);
        }
    }
    // Only a complete read gets here, so the early returns leave the zero ID set at the top. `bit`
    // holds the type flag of whichever form was read.
    levelPrefix = int(prefix);
    id = value;
    type = bit ? kAllocated : kScene;
    return true;
}

// The ID prints as a signed number, as the script side holds it: an ID with the top bit
// set reads back as the same negative number a script stored.
std::string NetworkViewID::ToString() const
{
    if (type == kScene)
        return FormatString("SceneID: %d Level Prefix: %d", int(id), levelPrefix);
    return FormatString("AllocatedID: %d", int(id));
}
