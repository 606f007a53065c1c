using QuarnEngine;

// One player of the multiplayer game, by its role: the server drives a ball round a
// circle and spins a transform, then stops the ball and ends the game once the second
// client has watched for a while; client A joins, allocates a view ID and leaves; client B
// first tries a wrong password, then joins and watches until the server ends the game.
// The password is never logged.
public class NetworkSession : MonoBehaviour
{
    public string role = "";
    public int port;
    public string password = "";
    public Rigidbody ball;
    public Transform spinner;

    const float kRadius = 2f;
    // Real time the second client watches before the ball stops, and the states the server
    // sends after it stopped before it ends the game.
    const float kWatchSeconds = 2f;
    const float kRestSeconds = 1.5f;
    // A client connects only after this much real time of its own, so its network clock
    // starts well after the server's.
    const float kClientDelaySeconds = 1f;

    bool m_Connecting;
    bool m_Moving = true;
    float m_Angle;
    float m_StopAt = -1f;
    float m_EndAt = -1f;

    bool IsServer
    {
        get { return role == "server"; }
    }

    void Start()
    {
        // Frames at a game's pace leave the machine's other players their share.
        Application.targetFrameRate = 60;
        if (!IsServer)
            return;
        Network.incomingPassword = password;
        NetworkConnectionError result = Network.InitializeServer(4, port);
        Debug.Log("Session: server started " + result);
    }

    void Update()
    {
        float now = Time.realtimeSinceStartup;
        if (!IsServer)
        {
            if (!m_Connecting && now >= kClientDelaySeconds)
            {
                m_Connecting = true;
                string given = role == "clientB" ? "not the password" : password;
                Debug.Log("Session: " + role + " connects " + Network.Connect("127.0.0.1", port, given));
            }
            return;
        }
        if (m_Moving)
        {
            m_Angle += 0.05f;
            ball.position = new Vector3(kRadius * Mathf.Cos(m_Angle), 1f, kRadius * Mathf.Sin(m_Angle));
            ball.velocity = new Vector3(-Mathf.Sin(m_Angle), 0f, Mathf.Cos(m_Angle));
            spinner.Rotate(0f, 3f, 0f);
            if (m_StopAt >= 0f && now >= m_StopAt)
            {
                m_Moving = false;
                ball.velocity = Vector3.zero;
                ball.angularVelocity = Vector3.zero;
                m_EndAt = now + kRestSeconds;
            }
        }
        else if (m_EndAt >= 0f && now >= m_EndAt)
        {
            m_EndAt = -1f;
            Debug.Log("Session: rest pose " + Pose(ball));
            Network.Disconnect();
            Application.Quit();
        }
    }

    public static string Pose(Rigidbody body)
    {
        Vector3 p = body.position;
        return p.x.ToString("R") + " " + p.y.ToString("R") + " " + p.z.ToString("R");
    }

    void OnServerInitialized(NetworkPlayer player)
    {
        Debug.Log("Session: OnServerInitialized " + player.index);
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("Session: OnPlayerConnected " + player.index);
        if (player.index == 2)
            m_StopAt = Time.realtimeSinceStartup + kWatchSeconds;
    }

    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("Session: OnPlayerDisconnected " + player.index);
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Debug.Log("Session: OnFailedToConnect " + error + " " + (int)error);
        if (role == "clientB")
            Debug.Log("Session: clientB connects again " + Network.Connect("127.0.0.1", port, password));
    }

    void OnConnectedToServer()
    {
        Debug.Log("Session: OnConnectedToServer player " + Network.player.index + " " + Network.peerType);
        if (role == "clientA")
        {
            Debug.Log("Session: " + Network.AllocateViewID().description);
            Network.Disconnect();
            Debug.Log("Session: clientA left");
            Application.Quit();
        }
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        Debug.Log("Session: OnDisconnectedFromServer " + reason + " " + (int)reason);
        Debug.Log("Session: ball pose " + Pose(ball));
        Application.Quit();
    }
}

// A script view that packs one value of every bit-stream kind, all derived from a counter
// the server steps every frame; each side logs what it packed or unpacked.
public class CounterView : MonoBehaviour
{
    int m_Counter;

    void Update()
    {
        if (Network.isServer)
            ++m_Counter;
    }

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        int counter = m_Counter;
        bool flag = counter % 2 == 0;
        char letter = (char)('a' + counter % 26);
        short small = (short)(-counter);
        int large = counter * 1000;
        float value = counter * 0.5f;
        Quaternion rotation = new Quaternion(0f, Mathf.Sin(counter * 0.05f), 0f, Mathf.Cos(counter * 0.05f));
        Vector3 position = new Vector3(counter, -counter, counter * 0.25f);
        NetworkViewID id = GetComponent<NetworkView>().viewID;
        NetworkPlayer player = new NetworkPlayer();
        player.index = counter % 5;
        string text = "count " + counter;

        stream.Serialize(ref counter);
        stream.Serialize(ref flag);
        stream.Serialize(ref letter);
        stream.Serialize(ref small);
        stream.Serialize(ref large);
        stream.Serialize(ref value);
        stream.Serialize(ref rotation);
        stream.Serialize(ref position);
        stream.Serialize(ref id);
        stream.Serialize(ref player);
        stream.Serialize(ref text);

        string values = counter + " " + flag + " " + (int)letter + " " + small + " " + large + " " + value.ToString("R") +
                        " " + rotation.y.ToString("R") + "," + rotation.w.ToString("R") + " " + position.x.ToString("R") +
                        "," + position.y.ToString("R") + "," + position.z.ToString("R") + " " + id.description + " " +
                        player.index + " " + text;
        if (stream.isWriting)
        {
            Debug.Log("Counter: wrote " + values + ";");
            return;
        }
        m_Counter = counter;
        Debug.Log("Counter: read " + values + "; lag " + (Network.time - info.timestamp).ToString("R") + " sender " +
                  info.sender.index);
    }
}
