using System.Runtime.InteropServices;

namespace QuarnEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        public int index;
    }

    // All three fields 0 is the unassigned ID.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        public int a;
        public int b;
        public int c;
    }

    // Given to OnSerializeNetworkView and to remote calls: the time stamp is in seconds
    // (-1 when sending) and the sender -1 when sending.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        public double timestamp;
        public NetworkPlayer sender;
        public NetworkViewID networkView;
    }

    // One host of a master-server listing.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        public bool useNat;
        public string gameType;
        public string gameName;
        public int connectedPlayers;
        public int playerLimit;
        public string[] ip;
        public int port;
        public bool passwordProtected;
        public string comment;
    }
}
