#pragma once
// The name of a networked object on the wire: a scene ID (saved in a level, stamped with the
// level prefix it was loaded under) or an ID allocated at run time from a batch of the
// server. The zero ID (prefix 0, ID 0, allocated) means "unassigned".

#include <cstdint>
#include <string>

class BitStream;

struct NetworkViewID
{
    enum
    {
        kAllocated = 0,
        kScene = 1,
    };
    // The largest values the packed forms can carry.
    static constexpr uint32_t kMaxSceneID = 16383;
    static constexpr int kMaxLevelPrefix = 32767;
    static constexpr uint32_t kMaxAllocatedID = 536870911;

    int levelPrefix = 0;
    uint32_t id = 0;
    uint32_t type = kAllocated;

    static NetworkViewID Unassigned() { return NetworkViewID(); }
    void SetScene(uint32_t value)
    {
        levelPrefix = 0;
        id = value;
        type = kScene;
    }
    void SetAllocated(uint32_t value)
    {
        levelPrefix = 0;
        id = value;
        type = kAllocated;
    }
    void SetLevelPrefix(int prefix) { levelPrefix = prefix; }
    bool IsScene() const { return type == kScene; }
    bool IsUnassigned() const { return *this == NetworkViewID(); }

    // Whether a packed form can carry this ID.
    bool IsPackable() const;
    // Appends the smallest packed form (16 bits whenever the value fits). An ID no form can
    // carry writes nothing: an error names it and the result is false, so the caller
    // refuses the send.
    bool Write(BitStream& stream) const;
    // Reads a packed form; false, with the zero ID, when too few bits remain. The reserved
    // 64-bit form reads as the zero ID.
    bool Read(BitStream& stream);

    std::string ToString() const;

    bool operator==(const NetworkViewID& other) const
    {
        return levelPrefix == other.levelPrefix && id == other.id && type == other.type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
};
