#pragma once
// What the test servers (master server, facilitator, connection tester, proxy) share: a
// peer listening on a free loopback port, reached at 127.0.0.1.

#include "Runtime/Network/NetworkPeer.h"

// 127.0.0.1 and the port.
SystemAddress LoopbackAddress(uint16_t port);

// Starts the peer on a free port for `connections` incoming peers and gives the port;
// false when it cannot start.
bool StartTestServerPeer(NetworkPeer& peer, int connections, uint16_t& port);
