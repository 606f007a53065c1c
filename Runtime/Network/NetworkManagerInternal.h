#pragma once
// What the network manager's files share: the protocol version its handshakes carry and the
// names of the RPCs through which clients ask the server for view-ID batches.

#include <cstdint>

inline constexpr uint32_t kProtocolVersion = 1;
inline constexpr const char* kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
inline constexpr const char* kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
