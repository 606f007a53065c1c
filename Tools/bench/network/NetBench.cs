using System;
using QuarnEngine;

// The network bench's one behaviour. NET_ROLE "server": starts a server on NET_PORT for
// NET_CLIENTS clients and, once all joined, moves every view's transform every frame for
// NET_SECONDS, then disconnects them and quits. Any other role: connects to NET_HOST:NET_PORT
// and counts, every frame, the views whose position changed (received updates) until the
// server disconnects. Both run at 60 frames a second and print "updates <n>" and
// "frames <n>" at the end on standard output (the player runs with -nolog).
public class NetBench : MonoBehaviour
{
    Transform[] m_Views;
    Vector3[] m_Last;
    bool m_Server;
    int m_Clients;
    float m_Seconds;
    float m_EndAt = -1f;
    int m_Frames;
    long m_Updates;

    static string Setting(string name, string fallback)
    {
        string value = Environment.GetEnvironmentVariable(name);
        return string.IsNullOrEmpty(value) ? fallback : value;
    }

    void Start()
    {
        Application.targetFrameRate = 60;
        QuarnEngine.Object[] views = FindObjectsOfType(typeof(NetworkView));
        m_Views = new Transform[views.Length];
        m_Last = new Vector3[views.Length];
        for (int i = 0; i < views.Length; ++i)
        {
            m_Views[i] = ((NetworkView)views[i]).transform;
            m_Last[i] = m_Views[i].position;
        }
        int port = int.Parse(Setting("NET_PORT", "25000"));
        m_Server = Setting("NET_ROLE", "server") == "server";
        m_Clients = int.Parse(Setting("NET_CLIENTS", "1"));
        m_Seconds = float.Parse(Setting("NET_SECONDS", "10"), System.Globalization.CultureInfo.InvariantCulture);
        if (m_Server)
            Debug.Log("NetBench: server " + Network.InitializeServer(m_Clients, port));
        else
            Debug.Log("NetBench: client " + Network.Connect(Setting("NET_HOST", "127.0.0.1"), port));
    }

    void OnPlayerConnected(NetworkPlayer player)
    {
        if (Network.connections.Length >= m_Clients && m_EndAt < 0f)
        {
            m_EndAt = Time.realtimeSinceStartup + m_Seconds;
            Console.WriteLine("joined " + Network.connections.Length);
        }
    }

    void Update()
    {
        if (m_Server)
        {
            if (m_EndAt < 0f)
                return;
            ++m_Frames;
            float t = Time.realtimeSinceStartup;
            for (int i = 0; i < m_Views.Length; ++i)
                m_Views[i].position = new Vector3(i % 10 + Mathf.Sin(t + i), Mathf.Cos(t * 2f + i), i / 10);
            if (t >= m_EndAt)
            {
                Finish();
                Network.Disconnect();
                Application.Quit();
            }
            return;
        }
        if (Network.peerType != NetworkPeerType.Client)
            return;
        ++m_Frames;
        for (int i = 0; i < m_Views.Length; ++i)
        {
            Vector3 position = m_Views[i].position;
            if (position != m_Last[i])
            {
                ++m_Updates;
                m_Last[i] = position;
            }
        }
    }

    bool m_Finished;

    // Prints the figures once: a server that disconnects is told so too.
    void Finish()
    {
        if (m_Finished)
            return;
        m_Finished = true;
        Console.WriteLine("frames " + m_Frames);
        Console.WriteLine("updates " + m_Updates);
    }

    void OnDisconnectedFromServer(NetworkDisconnection reason)
    {
        Finish();
        Application.Quit();
    }

    void OnFailedToConnect(NetworkConnectionError error)
    {
        Console.WriteLine("failed " + error);
        Application.Quit();
    }
}
