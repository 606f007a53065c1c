using System.Runtime.InteropServices;

namespace QuarnEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        public int index;

        public override string ToString()
        {
            return ToString("D");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("index", index, format));
        }
    }

    // All three fields 0 is the unassigned ID.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        public int a;
        public int b;
        public int c;

        public override string ToString()
        {
            return ToString("D");
        }

        public string ToString(string format)
        {
            return ValueText.Of(format, a, b, c);
        }
    }

    // Given to OnSerializeNetworkView and to remote calls: the time stamp is in seconds
    // (-1 when sending) and the sender -1 when sending.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        public double timestamp;
        public NetworkPlayer sender;
        public NetworkViewID networkView;

        public override string ToString()
        {
            return ToString("F2");
        }

        public string ToString(string format)
        {
            return ValueText.Group(ValueText.Field("timestamp", timestamp, format),
                                   ValueText.Field("sender", sender.ToString()),
                                   ValueText.Field("networkView", networkView.ToString()));
        }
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
