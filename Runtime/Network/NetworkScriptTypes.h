#pragma once
// The networking values as scripts hold them: a player is one player ID, and the message
// info a sender's time stamp, the sender and the view ID (the engine's three fields). Their
// offsets are checked against the managed structs by field name.

#include "Runtime/Mono/ManagedStructLayout.h"
#include "Runtime/Network/NetworkViewID.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct ScriptNetworkPlayer
{
    std::int32_t index;
};

struct ScriptNetworkMessageInfo
{
    double timestamp;
    ScriptNetworkPlayer sender;
    NetworkViewID networkView;
};

inline constexpr std::array<ManagedFieldExpectation, 1> kScriptNetworkPlayerFields = {{
    {"index", offsetof(ScriptNetworkPlayer, index)},
}};

inline constexpr std::array<ManagedFieldExpectation, 3> kScriptNetworkViewIDFields = {{
    {"a", offsetof(NetworkViewID, levelPrefix)},
    {"b", offsetof(NetworkViewID, id)},
    {"c", offsetof(NetworkViewID, type)},
}};

inline constexpr std::array<ManagedFieldExpectation, 3> kScriptNetworkMessageInfoFields = {{
    {"timestamp", offsetof(ScriptNetworkMessageInfo, timestamp)},
    {"sender", offsetof(ScriptNetworkMessageInfo, sender)},
    {"networkView", offsetof(ScriptNetworkMessageInfo, networkView)},
}};

// Whether the managed message info has the mirror's layout, checked once per process; a
// mismatch is logged once. The engine fills no message info of another layout.
bool ScriptMessageInfoLayoutMatches(MonoClass* messageInfo);
