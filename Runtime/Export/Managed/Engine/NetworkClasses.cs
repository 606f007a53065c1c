using System;
using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // How a network view sends its observed component's state.
    public enum NetworkStateSynchronization
    {
        Off = 0,
        ReliableDeltaCompressed = 1,
        Unreliable = 2,
    }

    // Who an RPC reaches: the server, everybody but the sender, or everybody (the sender's
    // own method runs at once); the buffered forms are kept on the server and re-sent to
    // players who join later.
    public enum RPCMode
    {
        Server = 0,
        Others = 1,
        All = 2,
        OthersBuffered = 5,
        AllBuffered = 6,
    }

    public enum NetworkPeerType
    {
        Disconnected = 0,
        Server = 1,
        Client = 2,
    }

    // What a connection attempt gives: the result of starting it, or (in
    // "OnFailedToConnect") why it failed later.
    public enum NetworkConnectionError
    {
        NoError = 0,
        CreateSocketOrThreadFailure = -2,
        IncorrectParameters = -3,
        EmptyConnectTarget = -4,
        InternalDirectConnectFailed = -5,
        ConnectionFailed = 14,
        TooManyConnectedPlayers = 17,
        RSAPublicKeyMismatch = 20,
        ConnectionBanned = 21,
        InvalidPassword = 22,
        NATTargetNotConnected = 61,
        NATTargetConnectionLost = 62,
    }

    // Why "OnDisconnectedFromServer" came.
    public enum NetworkDisconnection
    {
        Disconnected = 18,
        LostConnection = 19,
    }

    // What Network.TestConnection found: whether this host can be reached from outside, and how.
    public enum ConnectionTestResult
    {
        Error = -2,
        Undetermined = -1,
        PrivateIPNoNATPunchthrough = 0,
        PrivateIPHasNATPunchThrough = 1,
        PublicIPIsConnectable = 2,
        PublicIPPortBlocked = 3,
        PublicIPNoServerStarted = 4,
    }

    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    // One ICMP echo to an address, measured on the network's worker thread. The object
    // holds its native ping until DestroyPing, or the finalizer, lets it go.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Ping
    {
        IntPtr m_Ptr;

        ~Ping()
        {
            DestroyPing();
        }
    }

    public partial class NetworkView
    {
        // Calls the method with the RPC attribute of this name on the object's copies.
        public void RPC(string name, RPCMode mode, params object[] args)
        {
            Internal_RPC(name, mode, args);
        }

        // Calls it on the one player's copy only.
        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            Internal_RPC_Target(name, target, args);
        }

        public NetworkViewID viewID
        {
            get
            {
                NetworkViewID id;
                Internal_GetViewID(out id);
                return id;
            }
            set { Internal_SetViewID(value); }
        }

        public bool isMine
        {
            get { return viewID.isMine; }
        }

        public NetworkPlayer owner
        {
            get { return viewID.owner; }
        }
    }

    public sealed partial class Network
    {
        // The time-out of a disconnect's notification, in milliseconds.
        const int kDefaultDisconnectTimeout = 200;

        public static NetworkConnectionError Connect(string IP, int remotePort)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }

        // Connects to whichever of the addresses answers a ping first.
        public static NetworkConnectionError Connect(string[] IPs, int remotePort)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string[] IPs, int remotePort, string password)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, password);
        }

        // Connects to a host of a master-server listing: whichever of its addresses answers.
        public static NetworkConnectionError Connect(HostData hostData)
        {
            return Connect(hostData, "");
        }

        public static NetworkConnectionError Connect(HostData hostData, string password)
        {
            if (hostData == null)
                throw new NullReferenceException();
            return Internal_ConnectToIPs(hostData.ip, hostData.port, 0, password);
        }

        // Tests how this host can be reached; a finished test keeps its result until forced.
        public static ConnectionTestResult TestConnection()
        {
            return TestConnection(false);
        }

        public static void Disconnect()
        {
            Disconnect(kDefaultDisconnectTimeout);
        }

        public static NetworkPlayer player
        {
            get
            {
                NetworkPlayer own;
                own.index = Internal_GetPlayer();
                return own;
            }
        }

        // Destroys the game object's networked copies everywhere, through its network view.
        public static void Destroy(GameObject gameObject)
        {
            if (gameObject == null)
                return;
            NetworkView view = gameObject.networkView;
            if (view == null)
            {
                Debug.LogError("Couldn't destroy game object because no network view is attached to it.");
                return;
            }
            Destroy(view.viewID);
        }

        // Removes calls from the server's RPC buffer: those of the player, of the player in one
        // group, of the view, or of one group.
        public static void RemoveRPCs(NetworkPlayer playerID)
        {
            Internal_RemoveRPCs(playerID, NetworkViewID.unassigned, -1);
        }

        public static void RemoveRPCs(NetworkPlayer playerID, int group)
        {
            if (GroupIsValid(group))
                Internal_RemoveRPCs(playerID, NetworkViewID.unassigned, 1 << group);
        }

        public static void RemoveRPCs(NetworkViewID viewID)
        {
            NetworkPlayer anyone;
            anyone.index = -1;
            Internal_RemoveRPCs(anyone, viewID, -1);
        }

        public static void RemoveRPCsInGroup(int group)
        {
            if (!GroupIsValid(group))
                return;
            NetworkPlayer anyone;
            anyone.index = -1;
            Internal_RemoveRPCs(anyone, NetworkViewID.unassigned, 1 << group);
        }

        // Groups are 0 to 31: another one names no bit of a group mask.
        static bool GroupIsValid(int group)
        {
            if (group >= 0 && group < 32)
                return true;
            Debug.LogError("Network group " + group + " is outside 0 to 31.");
            return false;
        }

        public static NetworkViewID AllocateViewID()
        {
            NetworkViewID id;
            Internal_AllocateViewID(out id);
            return id;
        }

        // Seconds on the network clock, which message time stamps are given in.
        public static double time
        {
            get
            {
                double t;
                Internal_GetTime(out t);
                return t;
            }
        }

        public static void SetSendingEnabled(int group, bool enabled)
        {
            Internal_SetSendingGlobal(group, enabled);
        }

        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            Internal_SetSendingSpecific(player, group, enabled);
        }
    }
}
