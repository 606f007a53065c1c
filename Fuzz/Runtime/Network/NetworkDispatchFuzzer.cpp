// Feeds arbitrary packets from connected peers to the network manager's per-frame dispatch,
// as a server (a client joined first) or as a client (its server accepted it and named it
// first), with network views present and a prefab of two views that instantiation names by
// GUID {1, 2, 3, 4}. The first input byte picks the role; then each packet
// is a length byte, a byte choosing the sender (the known peer or a stranger) and the bytes.
#include "Fuzz/Runtime/Network/NetworkFuzzWorld.h"
#include "Tests/TestSupport/ObjectModelForTests.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    StartObjectModelForTests();
    NetworkFuzzWorld world(data[0] & 1, nullptr);
    world.Feed(data, size);
    return 0;
}
