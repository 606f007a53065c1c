#pragma once
// The layout of the script component benchmark's data folder, shared by its writer and
// the benchmark: the scripts' classes, the game objects' names and the path IDs in
// "mainData".

#include <cstdint>

namespace script_component_data
{
constexpr const char* kScriptsAssemblyIdentifier = "Assembly - CSharp.dll";
constexpr const char* kMoverClassName = "Mover";
constexpr const char* kReceiverClassName = "Receiver";

// The movers are named by this and their index from 0.
constexpr const char* kMoverNamePrefix = "Mover";
constexpr const char* kReceiversName = "Receivers";
// The number the build writes; the writer takes another number too.
constexpr int kMovers = 10000;
constexpr int kReceivers = 8;

// After the global managers at path IDs 1 to 17.
constexpr std::int32_t kMoverScriptPathID = 30;
constexpr std::int32_t kReceiverScriptPathID = 31;
// The receivers' game object, its transform and its script components, then the movers,
// each a game object, its transform and its script component.
constexpr std::int32_t kReceiversPathID = 100;
} // namespace script_component_data
