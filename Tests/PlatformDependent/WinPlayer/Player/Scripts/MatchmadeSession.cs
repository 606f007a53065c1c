using QuarnEngine;

// A networked box: tells of its instantiation with its views' IDs and the sender. The server
// keeps the copy of the first client's box to watch it follow and go.
public class MatchmadeBox : MonoBehaviour
{
    public static Transform firstClients;

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        string ids = "";
        foreach (NetworkView view in GetComponents<NetworkView>())
            ids += view.viewID.description + ";";
        Debug.Log("Box: at " + transform.position.x + " views " + ids + " from " + info.sender.index);
        if (Network.isServer && info.sender.index == 1)
            firstClients = transform;
    }
}

// One player of a game whose server and client find each other at a master server and meet
// by a road: "plain" (the client connects to the listed address and port), "proxy" (the
// server registers with the proxy and, once given its relay port, at the master server;
// everything goes through the proxy) or "nat" (both use the facilitator, and the client's
// connection is punched through). The client lists the hosts, connects, instantiates its
// box and pushes it, greets the server by RPC with values of several kinds, tells the other
// players a buffered note, and is answered alone, after the server's own box and its
// buffered welcome. Then it stops its box, and once the server's copy has followed to the
// same place it destroys the box and leaves; the server removes its calls and objects. A
// late client joins the same way and gets the server's box and the welcome from the
// server's buffer, nothing of the first client's, then leaves, and the server ends.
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
    GameObject m_Box;
    // The server: where the first client's box came to rest, once told; NaN before.
    float m_RestX = float.NaN;
    NetworkPlayer m_Rester;
    NetworkPlayer m_Leaver;
    int m_LeavingFrame = -1;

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
        else if (road == "nat")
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
        if (IsServer)
        {
            FollowFirstClientsBox();
            SayByeToTheLeaver();
            return;
        }
        if (m_Connecting)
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
        m_Box = (GameObject)Network.Instantiate(box, new Vector3(3f, 0f, 0f), Quaternion.identity, 0);
        m_Box.GetComponent<Rigidbody>().velocity = new Vector3(2f, 0f, 0f);
        GetComponent<NetworkView>().RPC("Greet", RPCMode.Server, 7, "h\u00e9llo", new Vector3(1.5f, -2f, 3.25f),
                                        Network.player);
        GetComponent<NetworkView>().RPC("Note", RPCMode.OthersBuffered, "from the first", 9);
    }

    [RPC]
    void Note(string text, int number, NetworkMessageInfo info)
    {
        Debug.Log("Session: Note " + text + " " + number + " from " + info.sender.index);
    }

    // The server, once told where the first client's box rests: logs when its copy is there.
    void FollowFirstClientsBox()
    {
        Transform copy = MatchmadeBox.firstClients;
        if (float.IsNaN(m_RestX) || copy == null || Mathf.Abs(copy.position.x - m_RestX) > 1e-4f)
            return;
        m_RestX = float.NaN;
        Debug.Log("Session: box followed to " + copy.position.x.ToString("R"));
        GetComponent<NetworkView>().RPC("Followed", m_Rester);
    }

    [RPC]
    void Rested(float x, NetworkMessageInfo info)
    {
        m_RestX = x;
        m_Rester = info.sender;
    }

    // The first client destroys its box, then says it is leaving: the server takes both in
    // order and answers once the box is gone there.
    [RPC]
    void Followed()
    {
        Network.Destroy(m_Box);
        GetComponent<NetworkView>().RPC("Leaving", RPCMode.Server);
    }

    // A destroyed object is gone at the end of its frame: the server looks on the next.
    [RPC]
    void Leaving(NetworkMessageInfo info)
    {
        m_Leaver = info.sender;
        m_LeavingFrame = Time.frameCount;
    }

    void SayByeToTheLeaver()
    {
        if (m_LeavingFrame < 0 || Time.frameCount <= m_LeavingFrame)
            return;
        m_LeavingFrame = -1;
        Debug.Log("Session: first client's box gone " + (MatchmadeBox.firstClients == null));
        GetComponent<NetworkView>().RPC("Bye", m_Leaver);
    }

    [RPC]
    void Bye()
    {
        Network.Disconnect();
        Debug.Log("Session: client left");
        Application.Quit();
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
        // The box stops; the server says when its copy has followed it there.
        Rigidbody body = m_Box.GetComponent<Rigidbody>();
        body.velocity = Vector3.zero;
        float x = body.position.x;
        Debug.Log("Session: box rests at " + x.ToString("R"));
        GetComponent<NetworkView>().RPC("Rested", RPCMode.Server, x);
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("Session: OnPlayerConnected " + player.index);
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("Session: OnPlayerDisconnected " + player.index);
        // Nothing of a player who left reaches players who join later.
        Network.RemoveRPCs(player);
        Network.DestroyPlayerObjects(player);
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
