using QuarnEngine;

// A networked box: tells of its instantiation with its views' IDs and the sender.
public class MatchmadeBox : MonoBehaviour
{
    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        string ids = "";
        foreach (NetworkView view in GetComponents<NetworkView>())
            ids += view.viewID.description + ";";
        Debug.Log("Box: at " + transform.position.x + " views " + ids + " from " + info.sender.index);
    }
}

// One player of a game whose server and client find each other at a master server and meet
// by a road: "proxy" (the server registers with the proxy and, once given its relay port,
// at the master server; everything goes through the proxy) or "nat" (both use the
// facilitator, and the client's connection is punched through). The client lists the
// hosts, connects to the listed address and port, instantiates its box, greets the server
// by RPC with values of several kinds and is answered alone, after the server's own box and
// its buffered welcome; then the client leaves. A late client joins the same way and gets
// both boxes and the welcome from the server's buffer, then leaves, and the server ends.
public class MatchmadeSession : MonoBehaviour
{
    public string role = "";
    public string road = "";
    public int masterPort;
    public int proxyPort;
    public int facilitatorPort;
    public GameObject box;

    const string kGameType = "QuarnMatchmade";
    // The client asks for the list after this much real time, and again each second until
    // the server's row is there.
    const float kListAfterSeconds = 1f;

    float m_NextList = kListAfterSeconds;
    bool m_Connecting;

    bool IsServer
    {
        get { return role == "server"; }
    }

    void Start()
    {
        Application.targetFrameRate = 60;
        MasterServer.ipAddress = "127.0.0.1";
        MasterServer.port = masterPort;
        if (road == "proxy")
        {
            Network.proxyIP = "127.0.0.1";
            Network.proxyPort = proxyPort;
            Network.useProxy = true;
        }
        else
        {
            Network.natFacilitatorIP = "127.0.0.1";
            Network.natFacilitatorPort = facilitatorPort;
            Network.useNat = true;
        }
        if (IsServer)
            Debug.Log("Session: server started " + Network.InitializeServer(4, 0));
    }

    void Update()
    {
        if (IsServer || m_Connecting)
            return;
        HostData[] hosts = MasterServer.PollHostList();
        if (hosts.Length > 0)
        {
            m_Connecting = true;
            HostData host = hosts[0];
            Debug.Log("Session: listed " + host.gameName + " at " + host.ip[0] + ":" + host.port + " NAT " + host.useNat);
            Debug.Log("Session: client connects " + Network.Connect(host));
            return;
        }
        if (Time.realtimeSinceStartup >= m_NextList)
        {
            m_NextList = Time.realtimeSinceStartup + 1f;
            MasterServer.RequestHostList(kGameType);
        }
    }

    void OnServerInitialized(NetworkPlayer player)
    {
        Debug.Log("Session: OnServerInitialized " + player.index);
        // Behind the proxy the server registers once the proxy relays for it (-2).
        if (road == "proxy" && player.index != -2)
            return;
        if (road == "proxy")
            Debug.Log("Session: relayed at " + player.ipAddress + ":" + player.port);
        MasterServer.RegisterHost(kGameType, "Matchmade game", "by the " + road + " road");
    }

    void OnMasterServerEvent(MasterServerEvent message)
    {
        if (IsServer)
            Debug.Log("Session: OnMasterServerEvent " + message);
    }

    void OnConnectedToServer()
    {
        Debug.Log("Session: OnConnectedToServer player " + Network.player.index);
        if (role == "late")
            return;
        Network.Instantiate(box, new Vector3(3f, 0f, 0f), Quaternion.identity, 0);
        GetComponent<NetworkView>().RPC("Greet", RPCMode.Server, 7, "h\u00e9llo", new Vector3(1.5f, -2f, 3.25f),
                                        Network.player);
    }

    [RPC]
    void Greet(int number, string text, Vector3 position, NetworkPlayer player, NetworkMessageInfo info)
    {
        Debug.Log("Session: Greet " + number + " " + text + " " + position.x.ToString("R") + "," +
                  position.y.ToString("R") + "," + position.z.ToString("R") + " player " + player.index + " from " +
                  info.sender.index);
        // The server's box reaches the client before the answer: both go in order.
        Network.Instantiate(box, new Vector3(5f, 0f, 0f), Quaternion.identity, 0);
        GetComponent<NetworkView>().RPC("Welcome", RPCMode.AllBuffered, "welcome", 42);
        GetComponent<NetworkView>().RPC("Answer", info.sender, number + 1, text + "!");
    }

    [RPC]
    void Welcome(string text, int number, NetworkMessageInfo info)
    {
        Debug.Log("Session: Welcome " + text + " " + number + " from " + info.sender.index);
        if (role != "late")
            return;
        Network.Disconnect();
        Debug.Log("Session: late left");
        Application.Quit();
    }

    [RPC]
    void Answer(int number, string text, NetworkMessageInfo info)
    {
        Debug.Log("Session: Answer " + number + " " + text + " from " + info.sender.index);
        Network.Disconnect();
        Debug.Log("Session: client left");
        Application.Quit();
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("Session: OnPlayerConnected " + player.index);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("Session: OnPlayerDisconnected " + player.index);
        if (player.index != 2)
            return;
        Network.Disconnect();
        Application.Quit();
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("Session: OnFailedToConnect " + error);
        Application.Quit();
    }
}
