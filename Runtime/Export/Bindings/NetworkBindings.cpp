// QuarnEngine.NetworkPlayer, NetworkViewID, Ping, NetworkView, Network and BitStream: the
// multiplayer calls of scripts. Nearly every call forwards to the network manager, which
// logs its own failures and returns its codes; without a manager the getters read what a
// disconnected peer has and the setters change nothing. A BitStream points at the state
// packer of one "OnSerializeNetworkView" call, which this file makes and installs as the
// network views' script serializer.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Network/NetworkScriptTypes.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptExceptionLog.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Network/HostAddresses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Ping.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>
#include <vector>

namespace
{
// Resolves a script's NetworkView for the calls below. It raises on failure, so callers use the
// reference without a test of their own.
NetworkView& ViewOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<NetworkView>(self);
}

// A script Ping is not a wrapper of an engine object: its first field holds the native pointer
// itself. The field is null once Ping_DestroyPing has run, so callers test the result.
Ping* PingOf(MonoObject* self)
{
    return ReadFirstField<Ping*>(self);
}

// A bit stream used outside its serialization call has no packer.
NetworkStatePacker& PackerOf(MonoObject* self)
{
    // The first field is where SerializeScriptState puts the packer's address, and the two places
    // must agree on it.
    NetworkStatePacker* packer = ReadFirstField<NetworkStatePacker*>(self);
    if (packer == nullptr)
        RaiseNullReference();
    return *packer;
}

// Calls the script's "OnSerializeNetworkView" with a bit stream around the packer (and the
// message info when the method takes it). The stream's pointer is cleared after the call,
// so a script that kept the stream raises instead of reaching a packer that is gone.
bool SerializeScriptState(Component& component, NetworkStatePacker& packer, const NetworkMessageInfo& info)
{
    // The static_cast below depends on this check. Components of other kinds report false, meaning
    // that no script was called.
    if (!component.IsDerivedFrom(MonoBehaviour::kClassID))
        return false;
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    MonoObject* instance = behaviour.GetInstance();
    const MonoManager* manager = GetMonoManager();
    MonoMethod* method = behaviour.GetCachedMethod(kSerializeNetworkViewMethod);
    // The behaviour needs a live script object, a script runtime, the method itself and an active
    // game object. If one is lacking, nothing is called and the packer stays untouched.
    if (instance == nullptr || manager == nullptr || method == nullptr || !behaviour.IsGameObjectActive())
        return false;
    const ManagedClassCache& cache = manager->GetManagedClassCache();
    // The method may take the stream alone or the stream and the message info; a parameter count
    // of 2 selects the second form.
    const bool withInfo = mono_signature_get_param_count(mono_method_signature(method)) == 2;
    // The info is passed as a native mirror of the managed struct, so a layout mismatch would hand
    // the script scrambled fields. The check is made just when the method takes the info; a
    // one-parameter method runs regardless.
    if (cache.bitStream == nullptr || (withInfo && !ScriptMessageInfoLayoutMatches(cache.networkMessageInfo)))
        return false;

    // mono_object_new allocates a zeroed object without running a constructor, so the packer
    // pointer has to be written by hand before the script sees the stream.
    MonoObject* stream = mono_object_new(mono_domain_get(), cache.bitStream);
    if (stream == nullptr)
        return false;
    WriteFirstField(stream, &packer);
    // The sender sits in braces of its own because the script side wraps the player index in a
    // struct.
    ScriptNetworkMessageInfo scriptInfo = {info.timestamp, {info.sender}, info.viewID};
    // Mono takes a reference argument as the object pointer and a struct argument as the address
    // of its data, hence the two different forms. With a one-parameter method the second entry
    // goes unread.
    void* arguments[2] = {stream, &scriptInfo};
    MonoObject* exception = nullptr;
    // A script exception is handed back through the last argument and does not unwind past this
    // call, so the line that clears the stream's pointer runs in that case too.
    mono_runtime_invoke(method, instance, arguments, &exception);
    WriteFirstField<NetworkStatePacker*>(stream, nullptr);
    // An exception is logged and the call still counts as made: the result is true, and nothing
    // the script packed before throwing is undone here.
    if (exception != nullptr)
        LogScriptExceptionForObject(&behaviour, exception);
    return true;
}

// Runs during static initialization and installs the serializer without an explicit call. The
// comma expression exists to give the constant a value; nothing in this file reads it.
[[maybe_unused]] const bool kStateSerializerInstalled = (SetScriptStateSerializer(&SerializeScriptState), true);
} // namespace

namespace script_bindings
{
// NetworkPlayer

MonoString* NetworkPlayer_Internal_GetIPAddress(ScriptNetworkPlayer player)
{
    NetworkManager* manager = GetNetworkManager();
    // Without a manager the script gets an empty string, not null. The other text getters that
    // need a manager do the same.
    return StdStringToScriptString(manager ? manager->GetPlayerIP(player.index) : std::string());
}

std::int32_t NetworkPlayer_Internal_GetPort(ScriptNetworkPlayer player)
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetPlayerPort(player.index) : 0;
}

MonoString* NetworkPlayer_Internal_GetExternalIP()
{
    NetworkManager* manager = GetNetworkManager();
    return StdStringToScriptString(manager ? manager->GetExternalIP() : std::string());
}

std::int32_t NetworkPlayer_Internal_GetExternalPort()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetExternalPort() : 0;
}

// Asks the host itself, not the manager, so it works while networking is down.
MonoString* NetworkPlayer_Internal_GetLocalIP()
{
    return StdStringToScriptString(GetLocalIP());
}

std::int32_t NetworkPlayer_Internal_GetLocalPort()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetPort() : 0;
}

std::int32_t NetworkPlayer_Internal_GetPlayerIndex()
{
    NetworkManager* manager = GetNetworkManager();
    // Without a manager the local player is −1, the same value NetworkViewID_Internal_GetOwner
    // reports for an owner it cannot look up.
    return manager ? manager->GetPlayerID() : -1;
}

// NetworkViewID

NetworkViewID NetworkViewID_get_unassigned()
{
    return NetworkViewID::Unassigned();
}

ScriptBool NetworkViewID_Internal_IsMine(NetworkViewID value)
{
    NetworkManager* manager = GetNetworkManager();
    // The null test comes first and short-circuits, so without a manager no view ID counts as the
    // script's own.
    return ToScriptBool(manager != nullptr && manager->IsViewIDMine(value));
}

void NetworkViewID_Internal_GetOwner(NetworkViewID value, ScriptNetworkPlayer* player)
{
    NetworkManager* manager = GetNetworkManager();
    // The result is written on both paths, so the script's struct does not keep an old index when
    // there is no manager.
    player->index = manager ? manager->GetViewIDOwner(value) : -1;
}

MonoString* NetworkViewID_Internal_GetString(NetworkViewID value)
{
    return StdStringToScriptString(value.ToString());
}

ScriptBool NetworkViewID_Internal_Compare(NetworkViewID lhs, NetworkViewID rhs)
{
    // Compares the two values alone; no manager is needed and neither ID has to belong to an
    // existing view.
    return ToScriptBool(lhs == rhs);
}

// Ping: the object holds one reference to its ping, the ping worker another while it
// measures, so destroying the object's ping frees nothing the worker still uses.

void Ping_ctor(MonoObject* self, MonoString* address)
{
    // The reference that comes with the new ping belongs to the script object and is given back in
    // Ping_DestroyPing.
    Ping* ping = new Ping(ScriptStringToStdString(address));
    // The state is set to not done and −1 before the ping is started. Resetting it after StartPing
    // could wipe out a result the worker had already stored.
    ping->SetDone(false);
    ping->SetTime(-1);
    WriteFirstField(self, ping);
    // Without a manager the ping is created but not started: isDone stays false and time stays −1,
    // so a script that waits on it needs a limit of its own.
    if (NetworkManager* manager = GetNetworkManager())
        manager->StartPing(*ping);
}

void Ping_DestroyPing(MonoObject* self)
{
    Ping* ping = PingOf(self);
    // A second destroy finds null and does nothing, so the object's reference is released once.
    if (ping == nullptr)
        return;
    // The field is cleared before the release, so the object does not hold a pointer to a ping
    // that may just have been freed.
    WriteFirstField<Ping*>(self, nullptr);
    ping->Release();
}

ScriptBool Ping_get_isDone(MonoObject* self)
{
    Ping* ping = PingOf(self);
    // A destroyed ping reads as not done, the same as one still being measured.
    return ToScriptBool(ping != nullptr && ping->IsDone());
}

std::int32_t Ping_get_time(MonoObject* self)
{
    Ping* ping = PingOf(self);
    // The −1 covers both a ping without a result yet and a destroyed one.
    return ping ? ping->GetTime() : -1;
}

MonoString* Ping_get_ip(MonoObject* self)
{
    Ping* ping = PingOf(self);
    return StdStringToScriptString(ping ? ping->GetIP() : std::string());
}

// NetworkView

MonoObject* NetworkView_get_observed(MonoObject* self)
{
    return GetScriptWrapper(ViewOf(self).GetObserved());
}

void NetworkView_set_observed(MonoObject* self, MonoObject* value)
{
    // The view is resolved first, so a bad self raises before the value is examined. A null value
    // is allowed and hands SetObserved a null pointer.
    NetworkView& view = ViewOf(self);
    view.SetObserved(ScriptWrapperToNativeOrNull<Component>(value));
}

std::int32_t NetworkView_get_stateSynchronization(MonoObject* self)
{
    return ViewOf(self).GetStateSynchronization();
}

void NetworkView_Internal_RPC(MonoObject* self, MonoString* name, std::int32_t mode, MonoArray* args)
{
    // The mode is cut to eight bits: 2 stays 2, while 257 would become 1. The name's text lives in
    // a temporary that ends with this statement, so its pointer is good for the duration of
    // SendRPC and no longer.
    ViewOf(self).SendRPC(ScriptStringToStdString(name).c_str(), std::uint8_t(mode), args);
}

void NetworkView_Internal_RPC_Target(MonoObject* self, MonoString* name, ScriptNetworkPlayer target, MonoArray* args)
{
    // Here the receiver is one player's index in place of a mode. The name's pointer has the same
    // short life as in the call above.
    ViewOf(self).SendRPCToPlayer(ScriptStringToStdString(name).c_str(), target.index, args);
}

void NetworkView_set_stateSynchronization(MonoObject* self, std::int32_t value)
{
    ViewOf(self).SetStateSynchronization(value);
}

void NetworkView_Internal_GetViewID(MonoObject* self, NetworkViewID* viewID)
{
    *viewID = ViewOf(self).GetViewID();
}

void NetworkView_Internal_SetViewID(MonoObject* self, NetworkViewID viewID)
{
    ViewOf(self).SetViewID(viewID);
}

std::int32_t NetworkView_get_group(MonoObject* self)
{
    return ViewOf(self).GetGroup();
}

void NetworkView_set_group(MonoObject* self, std::int32_t value)
{
    ViewOf(self).SetGroup(value);
}

ScriptBool NetworkView_SetScope(MonoObject* self, ScriptNetworkPlayer player, ScriptBool relevancy)
{
    // The result is SetScope's own answer, passed back to the script, and not the new relevancy.
    return ToScriptBool(ViewOf(self).SetScope(player.index, relevancy != 0));
}

// Gives null without a manager. With one, the view it finds is turned into its script object.
MonoObject* NetworkView_Find(NetworkViewID viewID)
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? GetScriptWrapper(manager->FindNetworkView(viewID)) : nullptr;
}

// Network: connections and players

std::int32_t Network_InitializeServer(std::int32_t connections, std::int32_t listenPort)
{
    NetworkManager* manager = GetNetworkManager();
    // Without a manager the script gets −2, the same code both connect calls below return in that
    // case.
    return manager ? manager->InitializeServer(connections, listenPort) : -2;
}

MonoString* Network_get_incomingPassword()
{
    NetworkManager* manager = GetNetworkManager();
    return StdStringToScriptString(manager ? manager->GetIncomingPassword() : std::string());
}

void Network_set_incomingPassword(MonoString* value)
{
    // Without a manager the password is dropped, not kept for later, and a following read gives
    // the empty string.
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetIncomingPassword(ScriptStringToStdString(value));
}

void Network_InitializeSecurity()
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->InitializeSecurity();
}

std::int32_t Network_Internal_ConnectToSingleIP(MonoString* IP, std::int32_t remotePort, std::int32_t localPort,
                                                MonoString* password)
{
    NetworkManager* manager = GetNetworkManager();
    // The test comes before the strings are converted, so nothing is converted for a connection
    // that cannot be tried.
    if (manager == nullptr)
        return -2;
    return manager->Connect(ScriptStringToStdString(IP), remotePort, localPort, ScriptStringToStdString(password));
}

std::int32_t Network_Internal_ConnectToIPs(MonoArray* IPs, std::int32_t remotePort, std::int32_t localPort,
                                           MonoString* password)
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return -2;
    std::vector<std::string> addresses;
    const std::uint32_t count = ScriptArrayLength(IPs);
    // The element pointer is taken just when there are elements. An empty array reaches the
    // manager as an empty list.
    MonoString** texts = count != 0 ? ScriptArrayElements<MonoString*>(IPs) : nullptr;
    // The texts are copied in the script's order, duplicates included, so the manager sees the
    // addresses exactly as listed.
    for (std::uint32_t i = 0; i < count; ++i)
        addresses.push_back(ScriptStringToStdString(texts[i]));
    return manager->ConnectToHosts(addresses, remotePort, localPort, ScriptStringToStdString(password));
}

// Scripts choose the timeout; the manager's second argument is fixed to true here.
// Network_CloseConnection, by contrast, lets the script decide whether a notification is sent.
void Network_Disconnect(std::int32_t timeout)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->Disconnect(timeout, true);
}

void Network_CloseConnection(ScriptNetworkPlayer target, ScriptBool sendDisconnectionNotification)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->CloseConnection(target.index, sendDisconnectionNotification != 0);
}

MonoArray* Network_get_connections()
{
    const MonoManager* scripts = GetMonoManager();
    MonoClass* playerClass = scripts ? scripts->GetManagedClassCache().networkPlayer : nullptr;
    // Without the managed player class no array can be made, so the result is null. A missing
    // manager is a different case and gives an array of length 0.
    if (playerClass == nullptr)
        return nullptr;
    NetworkManager* manager = GetNetworkManager();
    std::vector<int> ids;
    if (manager != nullptr && manager->GetConnectionCount() != 0)
        ids = manager->GetConnectionPlayerIDs();
    // The IDs are copied as raw memory into an array of player structs, which works while that
    // struct is one int and nothing more. Adding a field to it stops the build here.
    static_assert(sizeof(int) == sizeof(ScriptNetworkPlayer));
    return NewScriptArrayFromData(ids.empty() ? nullptr : ids.data(), ids.size(), playerClass);
}

std::int32_t Network_Internal_GetPlayer()
{
    // Shares the lookup of NetworkPlayer, so both script calls agree, including on −1 without a
    // manager.
    return NetworkPlayer_Internal_GetPlayerIndex();
}

MonoObject* Network_Instantiate(MonoObject* prefab, Vector3f position, Quaternionf rotation, std::int32_t group)
{
    // The prefab is resolved before the manager is looked up, so a null one raises even when
    // networking is down; a missing manager then gives null.
    Object& source = ScriptWrapperToNativeOrRaise(prefab);
    NetworkManager* manager = GetNetworkManager();
    return manager ? GetScriptWrapper(manager->NetworkInstantiate(source, position, rotation, group)) : nullptr;
}

void Network_Destroy(NetworkViewID viewID)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->NetworkDestroy(viewID);
}

void Network_DestroyPlayerObjects(ScriptNetworkPlayer playerID)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->DestroyPlayerObjects(playerID.index);
}

void Network_Internal_RemoveRPCs(ScriptNetworkPlayer playerID, NetworkViewID viewID, std::int32_t channelMask)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->RemoveRPCs(playerID.index, viewID, std::uint32_t(channelMask));
}

void Network_Internal_AllocateViewID(NetworkViewID* viewID)
{
    // The script's ID is written on both paths; without a manager it becomes the unassigned ID.
    NetworkManager* manager = GetNetworkManager();
    *viewID = manager ? manager->AllocateViewID() : NetworkViewID::Unassigned();
}

ScriptBool Network_get_isClient()
{
    NetworkManager* manager = GetNetworkManager();
    // Without a manager both isClient and isServer are false, which matches the disconnected peer
    // type below.
    return ToScriptBool(manager != nullptr && manager->IsClient());
}

ScriptBool Network_get_isServer()
{
    NetworkManager* manager = GetNetworkManager();
    return ToScriptBool(manager != nullptr && manager->IsServer());
}

std::int32_t Network_get_peerType()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetPeerType() : kDisconnected;
}

void Network_SetLevelPrefix(std::int32_t prefix)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetLevelPrefix(prefix);
}

// The peer keeps one round-trip time per connection, so the last and the average ping
// are the same value.
std::int32_t Network_GetLastPing(ScriptNetworkPlayer player)
{
    NetworkManager* manager = GetNetworkManager();
    // Here −1 says that no manager could be asked, which keeps it apart from a measured time of 0.
    return manager ? manager->GetPing(player.index) : -1;
}

std::int32_t Network_GetAveragePing(ScriptNetworkPlayer player)
{
    return Network_GetLastPing(player);
}

// Network: message flow and groups

float Network_get_sendRate()
{
    NetworkManager* manager = GetNetworkManager();
    // A rate of 0 is what scripts read without a manager, and a rate set in that state is lost.
    return manager ? manager->GetSendRate() : 0.0f;
}

void Network_set_sendRate(float value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetSendRate(value);
}

ScriptBool Network_get_isMessageQueueRunning()
{
    NetworkManager* manager = GetNetworkManager();
    // Reads false without a manager, so false alone does not prove that a script stopped the
    // queue.
    return ToScriptBool(manager != nullptr && manager->GetMessageQueueRunning());
}

void Network_set_isMessageQueueRunning(ScriptBool value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetMessageQueueRunning(value != 0);
}

void Network_SetReceivingEnabled(ScriptNetworkPlayer player, std::int32_t group, ScriptBool enabled)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetReceivingEnabled(player.index, group, enabled != 0);
}

// Sets the group without naming a player; Network_Internal_SetSendingSpecific is the counterpart
// for a single one.
void Network_Internal_SetSendingGlobal(std::int32_t group, ScriptBool enabled)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetSendingGlobal(group, enabled != 0);
}

void Network_Internal_SetSendingSpecific(ScriptNetworkPlayer player, std::int32_t group, ScriptBool enabled)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetSendingEnabled(player.index, group, enabled != 0);
}

void Network_Internal_GetTime(double* t)
{
    // The time goes out through the pointer, in double, and is written as 0 when there is no
    // manager.
    NetworkManager* manager = GetNetworkManager();
    *t = manager ? manager->GetNetworkTimeSeconds() : 0.0;
}

std::int32_t Network_get_minimumAllocatableViewIDs()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetMinimumAllocatableViewIDs() : 0;
}

void Network_set_minimumAllocatableViewIDs(std::int32_t value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetMinimumAllocatableViewIDs(value);
}

ScriptBool Network_get_useNat()
{
    NetworkManager* manager = GetNetworkManager();
    return ToScriptBool(manager != nullptr && manager->GetUseNat());
}

void Network_set_useNat(ScriptBool value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetUseNat(value != 0);
}

namespace
{
// The facilitator's address, looked up from the default host while its IP is unset.
SystemAddress ResolvedFacilitatorAddress(NetworkManager& manager)
{
    // The lookup has to come before the address is read, since it is what fills in an unset IP.
    // The text is handed over for the manager to report if the lookup fails.
    manager.ResolveFacilitatorAddress(
        "Cannot resolve facilitator address, make sure you are connected to the internet before attempting "
        "operations which require access to the facilitator (like connection testing) or set the address to "
        "something accessible to you.");
    return manager.GetFacilitatorAddress();
}
} // namespace

MonoString* Network_get_natFacilitatorIP()
{
    NetworkManager* manager = GetNetworkManager();
    // Reading this property can itself trigger the host lookup, so it may cost more than the plain
    // getters around it.
    return StdStringToScriptString(manager ? ResolvedFacilitatorAddress(*manager).ToString(false) : std::string());
}

void Network_set_natFacilitatorIP(MonoString* value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetFacilitatorIP(ScriptStringToStdString(value));
}

std::int32_t Network_get_natFacilitatorPort()
{
    NetworkManager* manager = GetNetworkManager();
    // The port is read from the same resolved address as the IP, so this getter can trigger the
    // lookup too.
    return manager ? ResolvedFacilitatorAddress(*manager).port : 0;
}

void Network_set_natFacilitatorPort(std::int32_t value)
{
    // The port keeps its low 16 bits: 50005 passes unchanged, while 65616 would become 80 and −1
    // would become 65535.
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetFacilitatorPort(uint16_t(value));
}

std::int32_t Network_TestConnection(ScriptBool forceTest)
{
    NetworkManager* manager = GetNetworkManager();
    // The first argument is what separates this from the NAT test below. The script's flag decides
    // whether the test is forced.
    return manager ? manager->TestConnection(false, forceTest != 0) : -1;
}

std::int32_t Network_TestConnectionNAT()
{
    NetworkManager* manager = GetNetworkManager();
    // Both arguments are fixed to true: the NAT test is always forced, and scripts have no flag to
    // change that.
    return manager ? manager->TestConnection(true, true) : -1;
}

MonoString* Network_get_connectionTesterIP()
{
    NetworkManager* manager = GetNetworkManager();
    return StdStringToScriptString(manager ? manager->GetConnectionTesterAddress().ToString(false) : std::string());
}

void Network_set_connectionTesterIP(MonoString* value)
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return;
    // Starts from the current address so that the port survives a change of the IP.
    SystemAddress address = manager->GetConnectionTesterAddress();
    // A text that SetAddress rejects leaves the manager's address as it was, and the script gets
    // no sign of it from this call.
    if (address.SetAddress(ScriptStringToStdString(value)))
        manager->SetConnectionTesterAddress(address);
}

std::int32_t Network_get_connectionTesterPort()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetConnectionTesterAddress().port : 0;
}

void Network_set_connectionTesterPort(std::int32_t value)
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return;
    // The mirror case of the IP setter: the IP is kept and the port replaced. The address is a
    // copy, so it has to be stored back to take effect.
    SystemAddress address = manager->GetConnectionTesterAddress();
    address.port = uint16_t(value);
    manager->SetConnectionTesterAddress(address);
}

ScriptBool Network_HavePublicAddress()
{
    // Answers from the host's own addresses, so it needs no manager.
    return ToScriptBool(HasPublicAddress());
}

std::int32_t Network_get_maxConnections()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetMaxConnections() : 0;
}

void Network_set_maxConnections(std::int32_t value)
{
    // Without a manager the limit is dropped, and the getter goes on reporting 0.
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetMaxConnections(value);
}

MonoString* Network_get_proxyIP()
{
    NetworkManager* manager = GetNetworkManager();
    return StdStringToScriptString(manager ? manager->GetProxyAddress().ToString(false) : std::string());
}

void Network_set_proxyIP(MonoString* value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetProxyIP(ScriptStringToStdString(value));
}

std::int32_t Network_get_proxyPort()
{
    NetworkManager* manager = GetNetworkManager();
    return manager ? manager->GetProxyAddress().port : 0;
}

void Network_set_proxyPort(std::int32_t value)
{
    // Cut to 16 bits in the same way as the facilitator's port.
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetProxyPort(uint16_t(value));
}

ScriptBool Network_get_useProxy()
{
    NetworkManager* manager = GetNetworkManager();
    return ToScriptBool(manager != nullptr && manager->GetUseProxy());
}

void Network_set_useProxy(ScriptBool value)
{
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetUseProxy(value != 0);
}

MonoString* Network_get_proxyPassword()
{
    NetworkManager* manager = GetNetworkManager();
    return StdStringToScriptString(manager ? manager->GetProxyPassword() : std::string());
}

void Network_set_proxyPassword(MonoString* value)
{
    // The password is stored through its own setter, apart from the proxy's IP and port, so the
    // three can be set in any order from here.
    if (NetworkManager* manager = GetNetworkManager())
        manager->SetProxyPassword(ScriptStringToStdString(value));
}

// BitStream: each value goes through the packer, which writes it or replaces it with
// what it read.

void BitStream_Serializeb(MonoObject* self, ScriptBool* value)
{
    NetworkStatePacker& packer = PackerOf(self);
    // The packer works on a native bool, so the script's value passes through a local one. A
    // non-zero value is packed as true, and the result is written back whether the stream reads or
    // writes.
    bool flag = *value != 0;
    packer.Serialize(flag);
    *value = ToScriptBool(flag);
}

void BitStream_Serializec(MonoObject* self, std::uint16_t* value)
{
    NetworkStatePacker& packer = PackerOf(self);
    // A script char has 16 bits, and its low byte alone is sent: 0x0041 travels as 0x41, but
    // 0x20AC travels as 0xAC and loses its upper half.
    std::uint8_t low = std::uint8_t(*value & 0xFFu);
    packer.Serialize(low);
    // The test keeps a sender's own char whole, since writing back the low byte would cut it. A
    // reader gets a value from 0 to 255.
    if (packer.IsReading())
        *value = low;
}

void BitStream_Serializes(MonoObject* self, std::int16_t* value)
{
    // The script's variable is passed by reference, so the packer reads from it or stores into it
    // directly. The int, float, vector, quaternion and view ID versions work the same way.
    PackerOf(self).Serialize(*value);
}

void BitStream_Serializei(MonoObject* self, std::int32_t* value)
{
    PackerOf(self).Serialize(*value);
}

void BitStream_Serializef(MonoObject* self, float* value, float maxDelta)
{
    // The script's maxDelta goes along to the packer, as it does for quaternions and vectors; the
    // integer versions have none.
    PackerOf(self).Serialize(*value, maxDelta);
}

void BitStream_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta)
{
    PackerOf(self).Serialize(*value, maxDelta);
}

void BitStream_Serializev(MonoObject* self, Vector3f* value, float maxDelta)
{
    PackerOf(self).Serialize(*value, maxDelta);
}

void BitStream_Serializen(MonoObject* self, NetworkViewID* viewID)
{
    PackerOf(self).Serialize(*viewID);
}

ScriptBool BitStream_get_isReading(MonoObject* self)
{
    // Asking for the direction needs a live packer too, so on a stream kept after its call this
    // raises and does not return false.
    return ToScriptBool(PackerOf(self).IsReading());
}

ScriptBool BitStream_get_isWriting(MonoObject* self)
{
    return ToScriptBool(PackerOf(self).IsWriting());
}

void BitStream_Serialize(MonoObject* self, MonoString** value)
{
    NetworkStatePacker& packer = PackerOf(self);
    // The script's string is converted when writing alone. When reading, its old content is
    // irrelevant and the packer fills an empty text.
    std::string text = packer.IsWriting() ? ScriptStringToStdString(*value) : std::string();
    packer.Serialize(text);
    // A new script string is made just for a reader; a writer keeps the very string it passed in.
    if (packer.IsReading())
        *value = StdStringToScriptString(text);
}
} // namespace script_bindings
