using QuarnEngine;

// The visitor's ball. Its owner flies it round the tower at a fixed radius and height, and
// its network view carries the pose to the host, whose copy tells a few times a second where
// it is. A quarter of the way round the owner greets the host by RPC; the host answers the
// visitor alone, and the visitor leaves once the ball has gone a whole lap after the answer.
public class OrbitingBall : MonoBehaviour
{
    public const float kRadius = 4f;
    public const float kHeight = 3f;
    const float kDegreesPerSecond = 120f;
    const float kSecondsBetweenReports = 0.25f;

    float m_Degrees;
    float m_AnsweredAt = -1f;
    bool m_Greeted;
    bool m_Left;
    float m_NextReport;

    // The place at the angle round the tower's axis, in degrees.
    public static Vector3 PlaceAt(float degrees)
    {
        float radians = degrees * Mathf.Deg2Rad;
        return new Vector3(kRadius * Mathf.Cos(radians), kHeight, kRadius * Mathf.Sin(radians));
    }

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        Debug.Log("Ball: instantiated by player " + info.sender.index + " with view " +
                  GetComponent<NetworkView>().viewID.description);
    }

    void Update()
    {
        NetworkView view = GetComponent<NetworkView>();
        if (!view.isMine)
        {
            ReportPlace();
            return;
        }
        m_Degrees += kDegreesPerSecond * Time.deltaTime;
        transform.position = PlaceAt(m_Degrees);
        if (!m_Greeted && m_Degrees >= 90f)
        {
            m_Greeted = true;
            view.RPC("Greet", RPCMode.Server, "Hello from the visitor");
        }
        if (!m_Left && m_AnsweredAt >= 0f && m_Degrees >= m_AnsweredAt + 360f)
        {
            m_Left = true;
            Debug.Log("Visitor: leaving after a lap");
            Network.Disconnect();
            Application.Quit();
        }
    }

    void ReportPlace()
    {
        if (Time.realtimeSinceStartup < m_NextReport)
            return;
        m_NextReport = Time.realtimeSinceStartup + kSecondsBetweenReports;
        Vector3 place = transform.position;
        float radius = Mathf.Sqrt(place.x * place.x + place.z * place.z);
        Debug.Log("Ball: seen at radius " + radius.ToString("F2") + " height " + place.y.ToString("F2") + " angle " +
                  (Mathf.Atan2(place.z, place.x) * Mathf.Rad2Deg).ToString("F0"));
    }

    [RPC]
    void Greet(string text, NetworkMessageInfo info)
    {
        Debug.Log("Ball: greeted \"" + text + "\" by player " + info.sender.index);
        GetComponent<NetworkView>().RPC("Answer", info.sender, "Welcome to the tower");
    }

    [RPC]
    void Answer(string text, NetworkMessageInfo info)
    {
        Debug.Log("Ball: answered \"" + text + "\" by player " + info.sender.index);
        m_AnsweredAt = m_Degrees;
    }
}
