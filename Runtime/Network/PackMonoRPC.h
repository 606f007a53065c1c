#pragma once
// Script RPCs on a game object: finding the attributed method on its scripts, packing a
// call's arguments by the parameter types the method declares, and unpacking and invoking
// an arriving call. Parameters travel through a plain state packer:
//   bool 1 bit; int, float 32 bits; string through the string compressor (4096 characters);
//   NetworkPlayer its player ID (32 bits); NetworkViewID packed; Vector3 3 floats;
//   Quaternion 4 floats; byte[] a uint32 length and the bytes; NetworkMessageInfo, allowed
//   only as the last parameter, is not sent but filled on receipt.

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class BitStream;
class Component;
class GameObject;
class MonoBehaviour;
struct NetworkViewID;
struct SystemAddress;

enum RPCParameterKind
{
    kRPCParameterBool,
    kRPCParameterInt,
    kRPCParameterFloat,
    kRPCParameterString,
    kRPCParameterNetworkPlayer,
    kRPCParameterNetworkViewID,
    kRPCParameterVector3,
    kRPCParameterQuaternion,
    kRPCParameterByteArray,
    kRPCParameterMessageInfo,
    kRPCParameterUnsupported,
};

// 1 when the script has the method with the RPC attribute (set in `method`), 0 when it has
// no such method, -1 (logged) when the call cannot go on: not a script, the method lacks
// the attribute, or the script failed to load.
int FindRPCMethod(Component& script, const char* name, MonoMethod*& method);
// Packs the arguments for the first script of the object that has the method and checks
// them against every later one; false (logged) when any check fails or no script has it.
bool PackRPCForGameObject(GameObject& object, const char* name, BitStream& stream, MonoArray* arguments);
// Checks (and with `write` packs) the arguments against the method's parameters.
bool PackRPCParameters(MonoMethod* method, BitStream& stream, MonoArray* arguments, bool write);
// Calls the method on the first script of the object that has it and takes the call; the
// stream's parameters start at bit `parametersOffset`. `timestamp` is in milliseconds.
void InvokeRPCOnGameObject(GameObject& object, const char* name, BitStream& stream, size_t parametersOffset,
                           const SystemAddress& sender, const NetworkViewID& viewID, uint32_t timestamp);
// Reads the method's parameters from the stream and invokes it; false (logged) when the
// parameters do not match or the method threw. A returned enumerator starts a coroutine.
bool UnpackAndInvokeRPC(MonoBehaviour& script, MonoMethod* method, BitStream& stream, const SystemAddress& sender,
                        uint32_t timestamp, const NetworkViewID& viewID);

// The script runtime's RPC-name hook: keeps the name, from any thread. Each network manager
// registers the kept names with its peer on the main thread (when made, and before each poll).
void RegisterScriptRPCName(const char* name);
// The kept names from the `from`th on, in the order they came.
std::vector<std::string> GetScriptRPCNames(size_t from = 0);
// Installs RegisterScriptRPCName as the script runtime's RPC-name hook.
void InstallRPCNameHook();
