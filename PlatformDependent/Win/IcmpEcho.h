#pragma once
// One ICMP echo over POSIX sockets: an ICMP datagram socket (no privileges needed where the
// group range allows it), or a raw one otherwise.

#include <string>

enum class IcmpEchoResult
{
    kReply,
    // Sent, but no answer came within the time-out.
    kNoReply,
    // Neither socket could be opened (`error` holds errno).
    kNoSocket,
    kBadAddress,
};

// Sends one echo of 56 bytes of "X" to the dotted address and waits up to `timeoutMs`;
// with a reply, the round trip in `roundTripMs`.
IcmpEchoResult SendIcmpEcho(const std::string& address, int timeoutMs, int& roundTripMs, int& error);
