using QuarnEngine;

// The RPC bench's behaviour, on the one game object whose network view carries the calls.
// The program RPCRoundTrip polls the network manager and calls Send and SendBurst;
// every call here goes through the view's RPC as any script's does.
// - Round trip: the client's Send calls "Ping" on the server with an int and a Vector3, and
//   the server's Ping answers the sender with "Pong" of the same values; the client's Pong
//   keeps the last int it got in answered (and the Vector3's sum in echoed).
// - One way: the client's SendBurst calls "Count" on the server a number of times; the
//   server counts them in counted and answers every kAckEvery-th with "Ack" of its count,
//   which the client keeps in acknowledged.
public class RpcBench : MonoBehaviour
{
    public const int kAckEvery = 500;

    public int answered = -1;
    public float echoed;
    public int counted;
    public int acknowledged;
    public int sent;

    public void Send(int value)
    {
        networkView.RPC("Ping", RPCMode.Server, value, new Vector3(value, 1f, 2f));
    }

    public void SendBurst(int count)
    {
        for (int i = 0; i < count; ++i, ++sent)
            networkView.RPC("Count", RPCMode.Server, sent, new Vector3(sent, 1f, 2f));
    }

    [RPC]
    void Ping(int value, Vector3 position, NetworkMessageInfo info)
    {
        networkView.RPC("Pong", info.sender, value, position);
    }

    [RPC]
    void Pong(int value, Vector3 position)
    {
        answered = value;
        echoed = position.x + position.y + position.z;
    }

    [RPC]
    void Count(int value, Vector3 position, NetworkMessageInfo info)
    {
        ++counted;
        if (counted % kAckEvery == 0)
            networkView.RPC("Ack", info.sender, counted);
    }

    [RPC]
    void Ack(int count)
    {
        acknowledged = count;
    }
}
