#pragma once
// The local host's IPv4 addresses (for the master server's registration), whether any is
// public (for the connection tester) and the address of the interface that reaches a probe
// address. Their messages go to the console. Where the addresses come from and the probe are
// settings, so tests replace both.

#include <functional>
#include <string>
#include <vector>

constexpr int kMaxHostAddresses = 10;
constexpr int kHostAddressLength = 16;

// The host's addresses as dotted texts; false when they cannot be listed. The default lists
// the IPv4 addresses of the interfaces that are up, the loopback one only when there is no
// other.
typedef std::function<bool(std::vector<std::string>& addresses)> HostAddressSource;
void SetHostAddressSource(HostAddressSource source);
// The address GetLocalIP connects towards (port 80); a public IPv4 address by default.
void SetLocalIPProbe(const std::string& probe);

// Writes at most 10 addresses into 16-byte slots of `buffer` (cleared first); the count.
int GetHostAddresses(char (&buffer)[kMaxHostAddresses][kHostAddressLength]);
// True when an address lies outside 10.0.0.1-10.255.255.254, 169.254.0.1-169.254.255.254,
// 172.16.0.1-172.31.255.254 and 192.168.0.1-192.168.255.254 and is not 127.0.0.1.
bool HasPublicAddress();
// The local address of a UDP socket connected to the probe, "0.0.0.0" on failure.
std::string GetLocalIP();
