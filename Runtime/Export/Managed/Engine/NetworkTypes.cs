using System.Runtime.InteropServices;

namespace QuarnEngine
{
    // One player of a game: the server is player 0, clients count up from 1.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct NetworkPlayer
    {
        public int index;

        // This player's address: the local one for the own player.
        public string ipAddress
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(this); }
        }

        public int port
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(this); }
        }

        // This peer's address as the other side of its connection saw it.
        public string externalIP
        {
            get { return Internal_GetExternalIP(); }
        }

        public int externalPort
        {
            get { return Internal_GetExternalPort(); }
        }

        public static bool operator ==(NetworkPlayer lhs, NetworkPlayer rhs)
        {
            return lhs.index == rhs.index;
        }

        public static bool operator !=(NetworkPlayer lhs, NetworkPlayer rhs)
        {
            return lhs.index != rhs.index;
        }

        public override bool Equals(object other)
        {
            return other is NetworkPlayer && ((NetworkPlayer)other).index == index;
        }

        public override int GetHashCode()
        {
            return index.GetHashCode();
        }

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
    public partial struct NetworkViewID
    {
        public int a;
        public int b;
        public int c;

        // Whether this peer allocated the ID.
        public bool isMine
        {
            get { return Internal_IsMine(this); }
        }

        // The player that allocated the ID; the server for scene IDs.
        public NetworkPlayer owner
        {
            get
            {
                NetworkPlayer player;
                Internal_GetOwner(this, out player);
                return player;
            }
        }

        // The ID as the engine's log lines name it.
        public string description
        {
            get { return Internal_GetString(this); }
        }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs)
        {
            return Internal_Compare(lhs, rhs);
        }

        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs)
        {
            return !Internal_Compare(lhs, rhs);
        }

        public override bool Equals(object other)
        {
            return other is NetworkViewID && Internal_Compare(this, (NetworkViewID)other);
        }

        public override int GetHashCode()
        {
            return a ^ (b << 8) ^ (c << 16);
        }

        // The engine's own text: "AllocatedID: <ID>", or "SceneID: <ID> Level Prefix: <prefix>"
        // for a scene ID. It has no format of its own to apply, so there is no ToString(format).
        public override string ToString()
        {
            return Internal_GetString(this);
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
