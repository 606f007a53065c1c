/*
 * Starts a peer with port 0, so that a free one is picked, and reads the real port back once
 * Startup has succeeded.
 */
#include "Tests/Runtime/Network/TestServerPeer.h"

SystemAddress LoopbackAddress(uint16_t port)
{
    SystemAddress address;
    address.SetAddress("127.0.0.1");
    address.port = port;
    return address;
}

bool StartTestServerPeer(NetworkPeer& peer, int connections, uint16_t& port)
{
    if (!peer.Startup(connections, 1, 0))
        return false;
    peer.SetMaximumIncomingConnections(connections);
    port = peer.GetInternalID().port;
    return true;
}
