using System.Collections.Generic;
using QuarnEngine;

// A networked box: tells of its instantiation with its views' IDs and the sender. The server
// keeps the copy of the first client's first box to watch it follow and go, and tells the
// first client when its box of the second level has arrived.
public class MatchmadeBox : MonoBehaviour
{
    public static Transform firstClients;
    // Every box instantiated in this process, destroyed ones compare equal to null.
    public static List<MatchmadeBox> all = new List<MatchmadeBox>();
    // A client: the server's box of the second level has arrived; the server has the
    // client's.
    public static bool serversSecondSeen;
    public static bool ownSecondArrived;

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        all.Add(this);
        string ids = "";
        foreach (NetworkView view in GetComponents<NetworkView>())
            ids += view.viewID.description + ";";
        Debug.Log("Box: at " + transform.position.x + " views " + ids + " from " + info.sender.index);
        if (!MatchmadeSession.secondLevel)
        {
            if (Network.isServer && info.sender.index == 1)
                firstClients = transform;
            return;
        }
        if (Network.isServer && info.sender.index == 1)
            GetComponents<NetworkView>()[1].RPC("Arrived", info.sender);
        if (Network.isClient && info.sender.index == 0)
            serversSecondSeen = true;
    }

    [RPC]
    void Arrived()
    {
        ownSecondArrived = true;
    }

    public static int Live()
    {
        int live = 0;
        foreach (MatchmadeBox box in all)
            live += box != null ? 1 : 0;
        return live;
    }
}

// One player of a game whose server and client find each other at a master server and meet
// by a road: "plain" (the client connects to the listed address and port), "proxy" (the
// server registers with the proxy and, once given its relay port, at the master server;
// everything goes through the proxy) or "nat" (both use the facilitator, and the client's
// connection is punched through). The client lists the hosts, connects, instantiates its
// box and pushes it, calls the server with a value of every parameter kind, and the other
// players, buffered, with others; the server instantiates its own box, calls everybody,
// buffered, and the client alone, with values of every kind. Then the client stops its box,
// and once the server's copy has followed to the same place it destroys the box. The server
// then tells everybody, buffered, to load the second level under level prefix 1: each peer
// holds its messages and its sending while it loads (a call the server sends at once after
// must wait), the level's scene view synchronises, and the server and the client each
// instantiate a box there. The client leaves; the server removes its calls and objects. A
// late client joins the same way, replays the server's buffer (its first box, its call,
// the level change, its second box) and nothing of the first client's, and leaves; the
// server ends.
public class MatchmadeSession : MonoBehaviour
{
    public string role = "";
    public string road = "";
    public int masterPort;
    public int proxyPort;
    public int facilitatorPort;
    public GameObject box;

    // Set on each peer once the second level has loaded.
    public static bool secondLevel;

    const string kGameType = "QuarnMatchmade";
    // The client asks for the list after this much real time, and again each second until
    // the server's row is there.
    const float kListAfterSeconds = 1f;
    const int kSecondLevelPrefix = 1;
    static readonly Vector3 kBeaconPlace = new Vector3(7.25f, 1.5f, -3f);

    float m_NextList = kListAfterSeconds;
    bool m_Connecting;
    GameObject m_Box;
    // The server: where the first client's box came to rest, once told; NaN before.
    float m_RestX = float.NaN;
    NetworkPlayer m_Rester;
    int m_LeavingFrame = -1;
    int m_FirstLeftFrame = -1;
    // A client: the server's call sent right after the level change arrived, and the
    // level's scene view reached the place the server gave it.
    bool m_Held;
    bool m_BeaconSeen;
    bool m_Left;

    bool IsServer
    {
        get { return role == "server"; }
    }

    void Start()
    {
        Application.targetFrameRate = 60;
        // The session and the prefab it instantiates live on through the level change.
        DontDestroyOnLoad(gameObject);
        DontDestroyOnLoad(box);
        // The session's calls go on while group 0, the boxes' and the level's, is held
        // during the level change.
        GetComponent<NetworkView>().group = 1;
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
            ChangeLevelOnceTheBoxIsGone();
            CountBoxesAfterTheFirstLeft();
            return;
        }
        if (secondLevel)
        {
            WatchBeacon();
            LeaveWhenTheSecondLevelIsDone();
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
        NetworkView[] boxViews = m_Box.GetComponents<NetworkView>();
        GetComponent<NetworkView>().RPC("Kinds", RPCMode.Server, "toServer", true, -7, 1.5f, "h\u00e9llo",
                                        Network.player, boxViews[0].viewID, new Vector3(1.5f, -2f, 3.25f),
                                        new Quaternion(0.5f, -0.5f, 0.5f, 0.5f), new byte[] {0, 1, 255});
        GetComponent<NetworkView>().RPC("Kinds", RPCMode.OthersBuffered, "toOthers", false, int.MaxValue, -0.125f, "",
                                        Network.player, boxViews[1].viewID, Vector3.zero, Quaternion.identity,
                                        new byte[0]);
    }

    static string Floats(params float[] values)
    {
        string text = "";
        foreach (float value in values)
            text += (text.Length > 0 ? "," : "") + value.ToString("R");
        return text;
    }

    static string Hex(byte[] bytes)
    {
        string text = "";
        foreach (byte value in bytes)
            text += value.ToString("x2");
        return "[" + text + "]";
    }

    // Every parameter kind; the message info last.
    [RPC]
    void Kinds(string tag, bool flag, int number, float real, string text, NetworkPlayer player, NetworkViewID view,
               Vector3 position, Quaternion rotation, byte[] bytes, NetworkMessageInfo info)
    {
        Debug.Log("Session: Kinds " + tag + " " + flag + " " + number + " " + real.ToString("R") + " [" + text +
                  "] player " + player.index + " view " + view.description + " at " +
                  Floats(position.x, position.y, position.z) + " turned " +
                  Floats(rotation.x, rotation.y, rotation.z, rotation.w) + " bytes " + Hex(bytes) + " from " +
                  info.sender.index + " on " + info.networkView.description);
        if (tag == "toServer")
            AnswerFirstCall(number, text, view, position, rotation, bytes, info.sender);
        else if (tag == "toFirst")
            StopBox();
    }

    // The server: its own box, a buffered call to everybody, and the caller's values
    // changed back to the caller alone. The server's box reaches the client before both.
    void AnswerFirstCall(int number, string text, NetworkViewID view, Vector3 position, Quaternion rotation,
                         byte[] bytes, NetworkPlayer caller)
    {
        GameObject own = (GameObject)Network.Instantiate(box, new Vector3(5f, 0f, 0f), Quaternion.identity, 0);
        GetComponent<NetworkView>().RPC("Kinds", RPCMode.AllBuffered, "toAll", true, int.MinValue, 1024.5f,
                                        "\u00fcn\u00efcode \u2713", Network.player,
                                        own.GetComponents<NetworkView>()[0].viewID, new Vector3(-1f, 0.25f, 8f),
                                        new Quaternion(0f, 0.75f, 0f, -0.5f), new byte[] {9, 8, 7});
        System.Array.Reverse(bytes);
        GetComponent<NetworkView>().RPC("Kinds", caller, "toFirst", false, number + 1, -2.5f, text + "!", caller, view,
                                        position * 2f, new Quaternion(rotation.w, rotation.z, rotation.y, rotation.x),
                                        bytes);
    }

    // The client: the box stops; the server says when its copy has followed it there.
    void StopBox()
    {
        Rigidbody body = m_Box.GetComponent<Rigidbody>();
        body.velocity = Vector3.zero;
        float x = body.position.x;
        Debug.Log("Session: box rests at " + x.ToString("R"));
        GetComponent<NetworkView>().RPC("Rested", RPCMode.Server, x);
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

    // The first client destroys its box, then says so: the server takes both in order and
    // changes the level once the box is gone there.
    [RPC]
    void Followed()
    {
        Network.Destroy(m_Box);
        GetComponent<NetworkView>().RPC("Destroyed", RPCMode.Server);
    }

    // A destroyed object is gone at the end of its frame: the server looks on the next.
    [RPC]
    void Destroyed()
    {
        m_LeavingFrame = Time.frameCount;
    }

    void ChangeLevelOnceTheBoxIsGone()
    {
        if (m_LeavingFrame < 0 || Time.frameCount <= m_LeavingFrame)
            return;
        m_LeavingFrame = -1;
        Debug.Log("Session: first client's box gone " + (MatchmadeBox.firstClients == null));
        GetComponent<NetworkView>().RPC("LoadSecondLevel", RPCMode.AllBuffered, kSecondLevelPrefix);
        // Sent in the same frame: a client takes it only once its level has loaded.
        GetComponent<NetworkView>().RPC("Held", RPCMode.Others);
    }

    // Every peer: no state goes out and no message is taken while the level loads.
    [RPC]
    void LoadSecondLevel(int prefix, NetworkMessageInfo info)
    {
        Network.SetSendingEnabled(0, false);
        Network.isMessageQueueRunning = false;
        Network.SetLevelPrefix(prefix);
        Debug.Log("Session: loading level 1 with prefix " + prefix + " from " + info.sender.index);
        Application.LoadLevel(1);
    }

    void OnLevelWasLoaded(int level)
    {
        Network.isMessageQueueRunning = true;
        Network.SetSendingEnabled(0, true);
        secondLevel = true;
        Debug.Log("Session: level " + level + " loaded, boxes left " + MatchmadeBox.Live());
        if (IsServer)
        {
            GameObject.Find("Beacon").transform.position = kBeaconPlace;
            Network.Instantiate(box, new Vector3(11f, 0f, 0f), Quaternion.identity, 0);
        }
        else if (role == "client")
        {
            Network.Instantiate(box, new Vector3(13f, 0f, 0f), Quaternion.identity, 0);
        }
    }

    [RPC]
    void Held()
    {
        m_Held = true;
        Debug.Log("Session: Held after the level loaded " + secondLevel);
    }

    void WatchBeacon()
    {
        GameObject beacon = GameObject.Find("Beacon");
        if (m_BeaconSeen || beacon == null)
            return;
        Vector3 place = beacon.transform.position;
        if (place.x != kBeaconPlace.x || place.y != kBeaconPlace.y || place.z != kBeaconPlace.z)
            return;
        m_BeaconSeen = true;
        Debug.Log("Session: beacon synchronised at " + Floats(place.x, place.y, place.z) + " view " +
                  beacon.GetComponent<NetworkView>().viewID.description);
    }

    // A client leaves once it has seen the level through: the beacon in place, the server's
    // box there, and the first client its own box at the server and the held call.
    void LeaveWhenTheSecondLevelIsDone()
    {
        if (m_Left || !m_BeaconSeen || !MatchmadeBox.serversSecondSeen)
            return;
        if (role == "client" && (!m_Held || !MatchmadeBox.ownSecondArrived))
            return;
        m_Left = true;
        Network.Disconnect();
        Debug.Log("Session: " + role + " left");
        Application.Quit();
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
        if (player.index == 1)
            m_FirstLeftFrame = Time.frameCount;
        if (player.index != 2)
            return;
        Network.Disconnect();
        Application.Quit();
    }

    // Destroyed objects are gone at the end of their frame: the server counts on the next.
    void CountBoxesAfterTheFirstLeft()
    {
        if (m_FirstLeftFrame < 0 || Time.frameCount <= m_FirstLeftFrame)
            return;
        m_FirstLeftFrame = -1;
        Debug.Log("Session: boxes after the first client left " + MatchmadeBox.Live());
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("Session: OnFailedToConnect " + error);
        Application.Quit();
    }
}
