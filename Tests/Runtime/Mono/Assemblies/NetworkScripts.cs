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

    // The NAT and tester settings: the facilitator unset, then set; a test without a tester
    // address fails, the new address ends its hold.
    public static string NatSettings()
    {
        string unset = Network.natFacilitatorIP;
        Network.useNat = true;
        Network.natFacilitatorIP = "127.0.0.1";
        Network.natFacilitatorPort = 50005;
        ConnectionTestResult noTester = Network.TestConnection();
        ConnectionTestResult held = Network.TestConnectionNAT();
        Network.connectionTesterIP = "127.0.0.1";
        Network.connectionTesterPort = 10800;
        return unset + "|" + Network.useNat + "|" + Network.natFacilitatorIP + "|" + Network.natFacilitatorPort + "|" +
               noTester + "|" + held + "|" + Network.connectionTesterIP + "|" + Network.connectionTesterPort;
    }

    // The proxy's settings: unset, then set (a text that is no address leaves the IP alone).
    public static string ProxySettings()
    {
        string unset = Network.proxyIP + ":" + Network.proxyPort + ":" + Network.useProxy + ":" + Network.proxyPassword;
        Network.proxyIP = "127.0.0.1";
        Network.proxyIP = "no address";
        Network.proxyPort = 10999;
        Network.useProxy = true;
        Network.proxyPassword = "relay";
        return unset + "|" + Network.proxyIP + ":" + Network.proxyPort + ":" + Network.useProxy + ":" +
               Network.proxyPassword;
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

// RPC methods as a game's scripts declare them; each call is recorded with the player ID
// of the peer it ran on ("receiver:value:sender").
public class RpcScript : MonoBehaviour
{
    [RPC]
    void Ping(int value, NetworkMessageInfo info)
    {
        Record.Add("Ping:" + Network.player.index + ":" + value + ":" + info.sender.index);
    }

    [RPC]
    void Every(bool flag, int count, float value, string text, NetworkPlayer player, NetworkViewID id,
               Vector3 position, Quaternion rotation, byte[] bytes)
    {
        string joined = "";
        foreach (byte b in bytes)
            joined += (joined.Length == 0 ? "" : ",") + b;
        Record.Add("Every:" + flag + "|" + count + "|" + value + "|" + text + "|" + player.index + "|" + id.a + "," +
                   id.b + "," + id.c + "|" + position.x + "," + position.y + "," + position.z + "|" + rotation.x +
                   "," + rotation.y + "," + rotation.z + "," + rotation.w + "|" + bytes.Length + ":" + joined);
    }

    [RPC]
    void Text(string text)
    {
        Record.Add("Text:" + text.Length + ":" + text.Substring(text.Length - 3));
    }

    [RPC]
    void Shared(int value)
    {
        Record.Add("First:" + value);
        if (value < 0)
            throw new InvalidOperationException("refused");
    }

    [RPC]
    System.Collections.IEnumerator Later(int value)
    {
        Record.Add("Later:" + value + ":started");
        yield return null;
        Record.Add("Later:" + value + ":resumed");
    }

    [RPC]
    void Unsupported(double value)
    {
    }

    void NotAttributed(int value)
    {
    }
}

// A second script with the shared method, called when the first one fails.
public class SecondRpcScript : MonoBehaviour
{
    [RPC]
    void Shared(int value)
    {
        Record.Add("Second:" + value);
    }
}

// A second script whose shared method takes another type: a call must fit both.
public class MismatchedRpcScript : MonoBehaviour
{
    [RPC]
    void Shared(string value)
    {
    }
}

// RPCs as scripts send them.
public static class RpcCalls
{
    public static void Ping(NetworkView view, int mode, int value)
    {
        view.RPC("Ping", (RPCMode)mode, value);
    }

    public static void PingPlayer(NetworkView view, int player, int value)
    {
        NetworkPlayer target;
        target.index = player;
        view.RPC("Ping", target, value);
    }

    // Every parameter kind once; `id` is the view ID sent.
    public static void Every(NetworkView view, int a, int b, int c)
    {
        NetworkPlayer player;
        player.index = 7;
        NetworkViewID id;
        id.a = a;
        id.b = b;
        id.c = c;
        view.RPC("Every", RPCMode.Others, true, -123456, 1.5f, "h\u00e9llo_w\u00f6rld_\u2603", player, id,
                 new Vector3(1.25f, -2f, 3.5f), new Quaternion(0.5f, -0.5f, 0.5f, -0.5f), new byte[] {0, 255, 7});
    }

    public static void EveryWithEmptyBytes(NetworkView view)
    {
        NetworkPlayer player;
        player.index = -1;
        view.RPC("Every", RPCMode.Others, false, 0, 0f, "", player, NetworkViewID.unassigned, Vector3.zero,
                 Quaternion.identity, new byte[0]);
    }

    public static void LongText(NetworkView view)
    {
        view.RPC("Text", RPCMode.Others, new string('x', 4997) + "end");
    }

    // Calls that fail on the sending side; none sends anything.
    public static void Refused(NetworkView view, int which)
    {
        if (which == 0)
            view.RPC("Ping", RPCMode.Others, 1, 2);
        else if (which == 1)
            view.RPC("Ping", RPCMode.Others, new object[] {null});
        else if (which == 2)
            view.RPC("Unsupported", RPCMode.Others, 1.0);
        else if (which == 3)
            view.RPC("Ping", RPCMode.Others);
        else if (which == 4)
            view.RPC("NotAttributed", RPCMode.Others, 1);
        else if (which == 5)
            view.RPC("Missing", RPCMode.Others, 1);
        else
            view.RPC("Shared", RPCMode.Others, 1);
    }

    public static void Shared(NetworkView view, int value)
    {
        view.RPC("Shared", RPCMode.Others, value);
    }

    public static void Later(NetworkView view, int value)
    {
        view.RPC("Later", RPCMode.Others, value);
    }

    public static void RemoveAll()
    {
        NetworkPlayer anyone;
        anyone.index = -1;
        Network.RemoveRPCs(anyone);
    }

    public static void RemovePlayer(int player, int group)
    {
        NetworkPlayer target;
        target.index = player;
        if (group < 0)
            Network.RemoveRPCs(target);
        else
            Network.RemoveRPCs(target, group);
    }

    public static void RemoveView(NetworkView view)
    {
        Network.RemoveRPCs(view.viewID);
    }
}

// A networked prefab's script: told of its instantiation with the sender.
public class InstantiatedScript : MonoBehaviour
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        Record.Add("Instantiated:" + Network.player.index + ":" + info.sender.index + ":" + transform.position.x);
    }
}

public static class InstantiateCalls
{
    // The clone's name, or the exception's type when the call throws.
    public static string Spawn(QuarnEngine.Object prefab, float x)
    {
        try
        {
            QuarnEngine.Object clone = Network.Instantiate(prefab, new Vector3(x, 0f, 0f), Quaternion.identity, 0);
            return clone == null ? "null" : clone.name;
        }
        catch (Exception e)
        {
            return e.GetType().Name;
        }
    }

    public static void Destroy(GameObject gameObject)
    {
        Network.Destroy(gameObject);
    }

    public static void DestroyPlayerObjects(int player)
    {
        NetworkPlayer target;
        target.index = player;
        Network.DestroyPlayerObjects(target);
    }
}

public static class MasterCalls
{
    // The settings after setting each: address, port, update rate, dedicated server.
    public static string Settings()
    {
        MasterServer.ipAddress = "127.0.0.1";
        MasterServer.port = 23466;
        MasterServer.updateRate = 0;
        MasterServer.dedicatedServer = true;
        return MasterServer.ipAddress + "|" + MasterServer.port + "|" + MasterServer.updateRate + "|" +
               MasterServer.dedicatedServer;
    }

    // Connects to a listed host: one address nobody answers on, then the server's.
    public static string ConnectToHost(int port)
    {
        HostData host = new HostData();
        host.ip = new string[] { "127.0.0.9", "127.0.0.1" };
        host.port = port;
        return Network.Connect(host).ToString();
    }

    // The host list's count and every host's fields, then the count after clearing it.
    public static string Hosts()
    {
        HostData[] hosts = MasterServer.PollHostList();
        string text = hosts.Length.ToString();
        foreach (HostData host in hosts)
            text += "|" + host.useNat + "," + host.gameType + "," + host.gameName + "," + host.connectedPlayers + "," +
                    host.playerLimit + "," + string.Join(" ", host.ip) + "," + host.port + "," +
                    host.passwordProtected + "," + host.comment;
        MasterServer.ClearHostList();
        return text + "|" + MasterServer.PollHostList().Length;
    }
}
