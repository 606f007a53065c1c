using System;
using QuarnEngine;

// One value of every kind a bit stream carries, packed by one routine for both directions.
public class PackedState
{
    public bool flag;
    public char letter;
    public short small;
    public int count;
    public float value;
    public Quaternion rotation;
    public Vector3 position;
    public NetworkViewID id;
    public NetworkPlayer player;
    public string text = "";

    public void Exchange(BitStream stream)
    {
        stream.Serialize(ref flag);
        stream.Serialize(ref letter);
        stream.Serialize(ref small);
        stream.Serialize(ref count);
        stream.Serialize(ref value, 0.001f);
        stream.Serialize(ref rotation);
        stream.Serialize(ref position);
        stream.Serialize(ref id);
        stream.Serialize(ref player);
        stream.Serialize(ref text);
    }

    public string Describe()
    {
        return flag + "|" + (int)letter + "|" + small + "|" + count + "|" + value + "|" + rotation.x + "," +
               rotation.y + "," + rotation.z + "," + rotation.w + "|" + position.x + "," + position.y + "," +
               position.z + "|" + id.a + "," + id.b + "," + id.c + "|" + player.index + "|" + text;
    }

    public static void PackSample(BitStream stream)
    {
        PackedState sample = new PackedState();
        sample.flag = true;
        sample.letter = (char)0x1241;
        sample.small = -12345;
        sample.count = -7654321;
        sample.value = 1.25f;
        sample.rotation = new Quaternion(0.5f, -0.5f, 0.5f, -0.5f);
        sample.position = new Vector3(1.5f, -2f, 3.25f);
        sample.id.a = 3;
        sample.id.b = 77;
        sample.id.c = 1;
        sample.player.index = 5;
        sample.text = "h\u00e9llo";
        sample.Exchange(stream);
        Record.Add(stream.isWriting + "|" + stream.isReading + "|" + (int)sample.letter);
    }
}

// A script view: its state goes through "OnSerializeNetworkView".
public class StateScript : MonoBehaviour
{
    public PackedState state = new PackedState();

    public void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        state.Exchange(stream);
        Record.Add((stream.isReading ? "read" : "wrote") + "|" + state.Describe() + "|" + info.timestamp + "|" +
                   info.sender.index + "|" + info.networkView.a + "," + info.networkView.b + "," +
                   info.networkView.c);
    }
}

// The static multiplayer calls as a game's scripts make them.
public static class Net
{
    // "result|peer type".
    public static string StartServer(int port)
    {
        NetworkConnectionError result = Network.InitializeServer(4, port);
        return result + "|" + Network.peerType;
    }

    public static string ConnectTo(string ip, int port)
    {
        return Network.Connect(ip, port).ToString();
    }

    public static string ConnectToNone()
    {
        return Network.Connect(new string[0], 25000).ToString();
    }

    // The connected players' indices, then the first one's address, port and pings.
    public static string Connections()
    {
        NetworkPlayer[] players = Network.connections;
        string text = players.Length.ToString();
        foreach (NetworkPlayer player in players)
            text += "|" + player.index;
        if (players.Length != 0)
            text += "|" + players[0].ipAddress + "|" + players[0].port + "|" +
                    (Network.GetLastPing(players[0]) == Network.GetAveragePing(players[0]));
        return text;
    }

    // Own player, peer type, client and server flags, and whether the own player's port is
    // the peer's.
    public static string Describe()
    {
        return Network.player.index + "|" + Network.peerType + "|" + Network.isClient + "|" + Network.isServer + "|" +
               (Network.player.port != 0);
    }

    public static double Time()
    {
        return Network.time;
    }

    // Allocates an ID, gives it to the view and finds the view by it again.
    public static string AllocateFor(NetworkView view)
    {
        NetworkViewID id = Network.AllocateViewID();
        view.viewID = id;
        view.group = 3;
        view.stateSynchronization = NetworkStateSynchronization.Unreliable;
        NetworkView found = NetworkView.Find(id);
        return id.a + "," + id.b + "," + id.c + "|" + id.isMine + "|" + id.owner.index + "|" + (view.viewID == id) +
               "|" + (id != NetworkViewID.unassigned) + "|" + (found == view) + "|" + view.group + "|" +
               view.stateSynchronization + "|" + id.description;
    }

    public static string Settings()
    {
        Network.sendRate = 20;
        Network.isMessageQueueRunning = false;
        bool paused = !Network.isMessageQueueRunning;
        Network.isMessageQueueRunning = true;
        Network.minimumAllocatableViewIDs = 120;
        Network.incomingPassword = "secret";
        return Network.sendRate + "|" + paused + "|" + Network.minimumAllocatableViewIDs + "|" +
               Network.incomingPassword + "|" + Network.maxConnections;
    }

    public static void SetObserved(NetworkView view, Component observed)
    {
        view.observed = observed;
    }

    public static string Observed(NetworkView view)
    {
        return view.observed == null ? "null" : view.observed.GetType().Name;
    }

    // A bit stream made by a script has no packer: using it raises.
    public static string StrayStream()
    {
        try
        {
            int value = 1;
            new BitStream().Serialize(ref value);
            return "no exception";
        }
        catch (NullReferenceException exception)
        {
            return "NullReferenceException:" + exception.Message;
        }
    }

    public static Ping MakePing(string ip)
    {
        return new Ping(ip);
    }

    // "isDone|time|ip" after the ping's record is destroyed (twice).
    public static string Destroyed(Ping ping)
    {
        ping.DestroyPing();
        ping.DestroyPing();
        return ping.isDone + "|" + ping.time + "|" + ping.ip;
    }
}
