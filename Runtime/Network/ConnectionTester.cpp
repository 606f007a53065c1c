/*
 * Runs one reachability test at a time as a small state machine over the tester's own peer. Run
 * starts a test and sets the phase, Poll then has to be called repeatedly to take packets and
 * watch the clock, and Handle turns a packet into the next step or a result. Finish records a
 * result, goes idle and shuts the peer down. Run itself returns either the error or undetermined;
 * the other results are read through Poll or GetResult. The manager supplies the addresses, the
 * game's port, the clock and the log.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Runtime/Network/BitStream.h"
#include "Runtime/Network/HostAddresses.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
const char* const kFacilitatorResolveFailure =
    "Cannot resolve facilitator address, make sure you are connected to the internet before attempting operations "
    "which require access to the facilitator (like connection testing) or set the address to something accessible "
    "to you.";
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const SystemAddress& testerAddress)
    : m_Manager(manager), m_Peer(CreateNetworkPeer()), m_TesterAddress(testerAddress)
{
    if (m_Peer)
        m_Peer->AttachPlugin(m_NatPunchthrough);
}

ConnectionTester::~ConnectionTester()
{
    if (m_Peer)
    {
        // The plugin is declared after the peer and so is destroyed before it; detaching here
        // keeps the peer from holding a plugin that is gone.
        m_Peer->DetachPlugin(m_NatPunchthrough);
        m_Peer->Shutdown(0);
    }
}

std::time_t ConnectionTester::Now() const
{
    return m_Manager.NowSeconds();
}

void ConnectionTester::SetAddress(const SystemAddress& address)
{
    // An address whose binaryAddress is 0 makes the next Start ask the manager to resolve one.
    // Going back to undetermined and idle also drops an error still being held, so the next Run
    // starts at once.
    m_TesterAddress = address;
    if (m_Peer)
        m_Peer->Shutdown(0);
    m_Result = kConnectionTestUndetermined;
    m_Phase = kIdle;
}

int ConnectionTester::Run(bool forceNatTest)
{
    // An error set at second 100 is returned up to second 110, and a call at 111 starts a new
    // test. A running test is left alone, while a settled result other than an error leads
    // straight to a new test.
    if (m_Result == kConnectionTestError)
    {
        // A failed test holds its error for a while, so a script polling every frame does
        // not hammer the servers.
        if (Now() - m_StartTime <= kTimeoutSeconds)
            return kConnectionTestError;
        m_StartTime = Now();
        m_Result = kConnectionTestUndetermined;
    }
    else if (m_Result == kConnectionTestUndetermined && m_Phase != kIdle)
        return kConnectionTestUndetermined;
    return Start(forceNatTest);
}

int ConnectionTester::Fail(const char* text)
{
    m_Manager.ReportError("%s", text);
    m_Result = kConnectionTestError;
    m_Phase = kIdle;
    // The hold in Run counts from the failure, not from the start of the test.
    m_StartTime = Now();
    return kConnectionTestError;
}

int ConnectionTester::Start(bool forceNatTest)
{
    // A peer that is still active is used as it is; Startup is called just for an inactive one.
    if (!m_Peer || (!m_Peer->IsActive() && !m_Peer->Startup(2, 1, 0)))
        return Fail("Failed to initialize network connection before NAT test.");
    m_StartTime = Now();
    // A running test is undetermined, whatever the last one found.
    m_Result = kConnectionTestUndetermined;
    // Nothing is contacted while the tester server's address is unknown.
    if (m_TesterAddress.binaryAddress == 0 && !m_Manager.ResolveConnectionTesterAddress(m_TesterAddress))
        return Fail("Cannot resolve connection tester address, you must be connected to the internet before "
                    "performing this or set the address to something accessible to you.");
    // The NAT route has two stages: first a connection to the facilitator, then a punch-through to
    // the tester server by way of it.
    if (!HasPublicAddress() || forceNatTest)
    {
        if (!m_Manager.ResolveFacilitatorAddress(kFacilitatorResolveFailure))
            return Fail("Failed to connect to NAT facilitator during NAT test.\n");
        const SystemAddress facilitator = m_Manager.GetFacilitatorAddress();
        m_NatPunchthrough.SetFacilitator(facilitator);
        // With the facilitator already connected the punch-through is requested at once. Otherwise
        // Handle requests it when the facilitator accepts the connection.
        if (m_Peer->IsConnected(facilitator))
            m_NatPunchthrough.Connect(m_TesterAddress, std::string(), facilitator);
        else if (!m_Peer->Connect(facilitator.ToString(false), facilitator.port, std::string()))
            return Fail("Failed to connect to NAT facilitator during NAT test.\n");
        // Set once the attempt is under way, so the failures above leave the phase idle.
        m_Phase = kNatTest;
        return kConnectionTestUndetermined;
    }
    // Without a running server there is no listening port to test, so the public test ends here
    // with its result already stored.
    if (!m_Manager.IsServer())
    {
        // The answer is seen on the next query.
        m_Result = kConnectionTestPublicNoServer;
        m_Phase = kIdle;
        m_Peer->Shutdown(200);
        return kConnectionTestUndetermined;
    }
    if (!m_Peer->Connect(m_TesterAddress.ToString(false), m_TesterAddress.port, std::string()))
        return Fail("Failed to connect the connection tester.\n");
    // The connection is just the first step; the request for the actual test goes out from Handle
    // when the tester server accepts.
    m_Phase = kPublicTest;
    return kConnectionTestUndetermined;
}

void ConnectionTester::Finish(int result, unsigned waitMs)
{
    m_Result = result;
    // Leaving the phase idle ends the receive loop in Poll. An error also restarts the clock that
    // Run uses to hold it.
    m_Phase = kIdle;
    if (result == kConnectionTestError)
        m_StartTime = Now();
    if (m_Peer)
        m_Peer->Shutdown(waitMs);
}

void ConnectionTester::PublicPortReached()
{
    Finish(kConnectionTestPublicReached, 200);
}

int ConnectionTester::Poll()
{
    // Checked before the state of the peer, so a test whose packets stop coming still ends. The
    // limit is exceeded at 11 seconds, not at 10.
    if (m_Phase != kIdle && Now() - m_StartTime > kTimeoutSeconds)
    {
        m_Manager.LogAlways("Timeout during connection test");
        Finish(kConnectionTestError, 0);
        return kConnectionTestError;
    }
    if (!m_Peer || !m_Peer->IsActive() || m_Phase == kIdle)
        return m_Result;
    // A finished test shuts the peer down, which empties its queue.
    while (m_Phase != kIdle)
    {
        std::unique_ptr<NetworkPacket> packet = m_Peer->ReceiveIgnoreRPC();
        if (!packet)
            break;
        // Handle reads the first byte as the message id, so an empty packet must not reach it.
        if (!packet->data.empty())
            Handle(*packet);
    }
    // Asked again because a packet handled in the loop may have finished the test and shut the
    // peer down.
    if (m_Peer->IsActive())
        m_Peer->Flush();
    return m_Result;
}

void ConnectionTester::Handle(const NetworkPacket& packet)
{
    const uint8_t id = packet.data[0];
    // Fetched for each packet, so senders are compared with the address the manager holds now.
    const SystemAddress facilitator = m_Manager.GetFacilitatorAddress();
    const bool fromFacilitator = packet.sender == facilitator;
    const bool fromTester = packet.sender == m_TesterAddress;
    switch (id)
    {
    // What an acceptance means depends on sender and phase. From the facilitator it opens the way
    // for the punch-through; from another sender it proves the punch in the NAT test, or lets the
    // request go out in the public test.
    case kIDConnectionRequestAccepted:
        if (fromFacilitator)
            m_NatPunchthrough.Connect(m_TesterAddress, std::string(), facilitator);
        else if (m_Phase == kNatTest)
            Finish(kConnectionTestNatPunchWorked, 200);
        else if (m_Phase == kPublicTest)
        {
            // The request is five bytes: the id, then the port as a 32-bit number, low byte first.
            // Port 25000 (0x61A8) goes as FD A8 61 00 00. The phase stays public until an answer,
            // a lost connection or the timeout ends the test.
            BitStream request;
            request.WriteUInt8(kIDConnectionTestRequest);
            request.WriteUInt32(uint32_t(m_Manager.GetPort()));
            m_Peer->Send(request, kHighPriority, kReliable, 0, m_TesterAddress, false);
            m_Manager.LogInfo("Connection Tester requesting test on external IP and port %d", m_Manager.GetPort());
        }
        return;
    // Failing to reach the facilitator is an error, since nothing was learned about the NAT. Once
    // past it, a failed attempt in the NAT test is a real answer, result 0, which Run does not
    // hold back as it does an error.
    case kIDConnectionAttemptFailed:
        if (fromFacilitator)
        {
            m_Manager.ReportError("ConnectionTester is unable to connect to the facilitator, test finished.");
            Finish(kConnectionTestError, 0);
        }
        else if (m_Phase == kNatTest)
            Finish(kConnectionTestNatPunchFailed, 0);
        else if (fromTester)
            Finish(kConnectionTestError, 0);
        else
        {
            // Reached in the public test when the failure names an address other than the tester
            // server's. The test ends without a verdict: the result stays undetermined, and with
            // the phase idle the next Run starts over.
            m_Phase = kIdle;
            m_Peer->Shutdown(0);
        }
        return;
    case kIDNoFreeIncomingConnections:
        m_Manager.ReportError("The facilitator is not accepting new connections, test finished.");
        Finish(kConnectionTestError, 0);
        return;
    case kIDDisconnectionNotification:
    case kIDConnectionBanned:
        Finish(kConnectionTestError, 0);
        return;
    case kIDConnectionLost:
        m_Manager.ReportError("Connection Tester lost connection with facilitator.");
        Finish(kConnectionTestError, 0);
        return;
    case kIDNatTargetNotConnected:
    case kIDNatTargetConnectionLost:
    {
        // Only the facilitator says these.
        SystemAddress target;
        // From another sender, or with an address that cannot be read, the message is just logged
        // below and the test goes on.
        if (!fromFacilitator || !ReadNatAddress(packet, target))
            break;
        if (id == kIDNatTargetNotConnected)
            m_Manager.LogInfo("Connection Tester reports NAT target %s not connected to NAT facilitator %s.",
                              target.ToString().c_str(), packet.sender.ToString().c_str());
        else
            m_Manager.LogInfo("ConnectionTester reports, connection to target %s lost\n", target.ToString().c_str());
        Finish(kConnectionTestError, 0);
        return;
    }
    case kIDConnectionTestUnreachable:
        // Only the tester server says this.
        if (!fromTester)
            break;
        // This is a finding, not an error: the tester server was reached, but it could not connect
        // back to the game's port.
        Finish(kConnectionTestPublicUnreachable, 200);
        return;
    default:
        break;
    }
    // Unknown ids and messages from the wrong sender end up here; neither the phase nor the result
    // changes.
    m_Manager.LogInfo("ConnectionTester received invalid message type %d from %s", int(id),
                      packet.sender.ToString().c_str());
}
