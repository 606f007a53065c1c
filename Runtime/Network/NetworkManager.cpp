// The network manager itself: its class and serialization, construction with the peer's
// internal RPCs, the clocks, the debug-level filtered log and the messages sent to every game
// object. Its other concerns live in the NetworkManager*.cpp files beside this one.
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NatPunchthrough.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>

// Ties the manager's lifetime to that of its network peer: construction creates the peer, hooks
// the RPC handlers onto it and ends with Disconnect, while destruction takes the helpers away
// before shutting the peer down. Loading fills the serialized prefab map, from which
// AwakeAfterLoad derives the reverse lookup. The log methods check m_DebugLevel before formatting
// anything. The clock readers prefer an injected function and otherwise use a default source.
IMPLEMENT_OBJECT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

NetworkManager* GetNetworkManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kNetworkManager);
    // The slot yields a plain Object, so the class is checked before the static_cast; an object of
    // another class gives null, just as an empty slot does.
    if (manager == nullptr || !manager->IsDerivedFrom(NetworkManager::kClassID))
        return nullptr;
    return static_cast<NetworkManager*>(manager);
}

int GetNetworkDebugLevel()
{
    const NetworkManager* manager = GetNetworkManager();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

template <class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These three are the only members this class serializes itself. m_PrefabToGUID is left out
    // because AwakeAfterLoad can rebuild it.
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Peer(CreateNetworkPeer()),
      m_NatPunchthrough(std::make_unique<NatPunchthroughClient>())
{
    if (m_Peer)
    {
        // The handlers are static members, so `this` is registered with each one.
        m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkInstantiate, &NetworkInstantiateRPC, this);
        m_Peer->RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatch, &ReceiveViewIDBatchRPC, this);
        m_Peer->RegisterAsRemoteProcedureCall(kRPCRequestViewIDBatch, &RequestViewIDBatchRPC, this);
        m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkDestroy, &NetworkDestroyRPC, this);
        RegisterScriptRPCs();
        m_Peer->SetOccasionalPing(true);
    }
    // Stands outside the null check, so it also runs when no peer could be created.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // Goes first, while all the manager's other members still exist.
    m_ConnectionTester.reset();
    if (m_Peer)
    {
        // Members are destroyed in reverse order of declaration, so m_NatPunchthrough dies before
        // m_Peer. Detaching it here keeps the peer from outliving a plugin it still refers to.
        m_Peer->DetachPlugin(*m_NatPunchthrough);
        m_Peer->Shutdown(0);
    }
}

void NetworkManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Cleared because this can run more than once, as through SetAssetToPrefab, and old prefabs
    // must not linger. If two GUIDs name the same prefab, the later one in map order wins.
    m_PrefabToGUID.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToGUID[entry.second.GetInstanceID()] = entry.first;
}

// Passing an empty function brings back that clock's default source.
void NetworkManager::SetClocks(std::function<double()> realtime, std::function<std::time_t()> seconds)
{
    m_Realtime = std::move(realtime);
    m_Seconds = std::move(seconds);
}

std::time_t NetworkManager::NowSeconds() const
{
    return m_Seconds ? m_Seconds() : std::time(nullptr);
}

double NetworkManager::Realtime() const
{
    if (m_Realtime)
        return m_Realtime();
    const TimeManager* time = GetTimeManager();
    // Without a time manager the clock stands at 0.
    return time ? time->RealtimeSinceStartup() : 0.0;
}

namespace
{
const char* const kNetworkManagerLogSource = "..\\..\\Runtime\\Network\\NetworkManager";
} // namespace

bool IsNetworkLogShown(int debugLevel, NetworkLogLevel level)
{
    switch (level)
    {
    case kNetworkLogError:
        return debugLevel >= 0;
    case kNetworkLogPlain:
        return true;
    case kNetworkLogInfo:
        return debugLevel >= 1;
    case kNetworkLogDebug:
        return debugLevel >= 2;
    }
    // Reached only by a value outside the enumeration, which is not logged.
    return false;
}

void LogNetworkLine(NetworkLogLevel level, const char* source, const char* format, va_list arguments)
{
    char buffer[4096];
    // Cuts longer text to 4095 characters plus the terminator. It also uses up `arguments`, so a
    // caller may only call va_end on them afterwards.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    LogMessage(buffer, 0, source, 0, level == kNetworkLogError ? kLogModeError : kLogModeLog, nullptr);
}

// A macro because va_start must run inside the variadic function itself. It needs a parameter
// named `format`, and its `return` leaves the calling method, before va_start, when the level is
// filtered out.
#define NETWORK_MANAGER_LOG(level)                                                                                     \
    if (!IsNetworkLogShown(m_DebugLevel, level))                                                                       \
        return;                                                                                                        \
    va_list arguments;                                                                                                 \
    va_start(arguments, format);                                                                                       \
    LogNetworkLine(level, kNetworkManagerLogSource, format, arguments);                                                              \
    va_end(arguments)

void NetworkManager::ReportError(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogError);
}

void NetworkManager::LogAlways(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogPlain);
}

void NetworkManager::LogInfo(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogInfo);
}

void NetworkManager::LogDebug(const char* format, ...) const
{
    NETWORK_MANAGER_LOG(kNetworkLogDebug);
}
#undef NETWORK_MANAGER_LOG

void NetworkManager::SendNetworkMessage(const MessageIdentifier& message, int value)
{
    MessageData data = MessageData::Of(value, "int");
    SendMessageToAllGameObjects(message, data);
}

void NetworkManager::SendNetworkMessageNoArgument(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageToAllGameObjects(message, data);
}
