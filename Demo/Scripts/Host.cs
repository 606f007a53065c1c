using System;
using System.Collections;
using QuarnEngine;

// The demo's network side. With QUARN_DEMO_PORT set (Tools/run-demo.sh picks a free loopback
// port) the demo hosts a game there for one visitor and the director waits for the visit to
// end before the finale. With QUARN_DEMO_VISIT set to "<address>:<port>" this copy of the
// player is the visitor: it joins (trying again while the host is not up yet), instantiates
// a ball that circles the tower (OrbitingBall) and leaves once its greeting is answered.
// Without either nothing happens here.
public class Host : MonoBehaviour
{
    public GameObject ball;

    const int kConnectAttempts = 30;
    const float kSecondsBetweenAttempts = 1f;

    static bool s_Hosting;
    static bool s_VisitOver;

    string m_Address = "";
    int m_Port;
    int m_Attempts;

    // True when no visit is awaited, or once the visitor has come and gone.
    public static bool VisitOver
    {
        get { return !s_Hosting || s_VisitOver; }
    }

    public static bool IsHosting
    {
        get { return s_Hosting; }
    }

    public static bool IsVisitor
    {
        get { return !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("QUARN_DEMO_VISIT")); }
    }

    void Start()
    {
        string visit = Environment.GetEnvironmentVariable("QUARN_DEMO_VISIT");
        string port = Environment.GetEnvironmentVariable("QUARN_DEMO_PORT");
        if (!string.IsNullOrEmpty(visit))
        {
            int colon = visit.LastIndexOf(':');
            if (colon <= 0 || !int.TryParse(visit.Substring(colon + 1), out m_Port))
            {
                Debug.Log("Visitor: cannot read the host's address and port from \"" + visit + "\"");
                Application.Quit();
                return;
            }
            m_Address = visit.Substring(0, colon);
            Connect();
            return;
        }
        int hostPort;
        if (string.IsNullOrEmpty(port) || !int.TryParse(port, out hostPort))
            return;
        s_Hosting = true;
        Debug.Log("Host: hosting on port " + hostPort + ": " + Network.InitializeServer(1, hostPort));
    }

    void Connect()
    {
        ++m_Attempts;
        Debug.Log("Visitor: visiting " + m_Address + ":" + m_Port + ": " + Network.Connect(m_Address, m_Port));
    }

    IEnumerator ConnectLater()
    {
        yield return new WaitForSeconds(kSecondsBetweenAttempts);
        Connect();
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        if (m_Attempts < kConnectAttempts)
        {
            Debug.Log("Visitor: no host yet (" + error + ")");
            StartCoroutine(ConnectLater());
            return;
        }
        Debug.Log("Visitor: gave up after " + m_Attempts + " attempts");
        Application.Quit();
    }

    void OnConnectedToServer()
    {
        Debug.Log("Visitor: arrived as player " + Network.player.index);
        Network.Instantiate(ball, OrbitingBall.PlaceAt(0f), Quaternion.identity, 0);
    }

    // The visitor ends with its connection, whichever side closed it; the host's own
    // disconnect after the visit leaves it in the demo.
    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        if (!IsVisitor)
            return;
        Debug.Log("Visitor: disconnected (" + reason + ")");
        Application.Quit();
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        Debug.Log("Host: visitor " + player.index + " arrived");
    }

    // Nothing of the visitor stays behind: its ball and its calls go, and so does the game.
    void OnPlayerDisconnected(NetworkPlayer player)
    {
        Debug.Log("Host: visitor " + player.index + " left");
        Network.RemoveRPCs(player);
        Network.DestroyPlayerObjects(player);
        Network.Disconnect();
        s_VisitOver = true;
    }
}
