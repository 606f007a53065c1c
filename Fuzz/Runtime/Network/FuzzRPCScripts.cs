// The script the script RPC fuzzer puts on its network views: an RPC method for every
// parameter kind, one taking the message info last, one that throws, one with a kind the
// packer does not support, and an instantiation callback. Each method touches what it got,
// so that every unpacked value is read.

using System;
using QuarnEngine;

public class FuzzRPCTarget : MonoBehaviour
{
    public static long touched;

    [RPC]
    void Every(bool flag, int count, float value, string text, NetworkPlayer player, NetworkViewID id,
               Vector3 position, Quaternion rotation, byte[] bytes)
    {
        touched += (flag ? 1 : 0) + count + (long)value + text.Length + player.index + id.GetHashCode() +
                   (long)(position.x + rotation.w) + bytes.Length;
    }

    [RPC]
    void WithInfo(int value, NetworkMessageInfo info)
    {
        touched += value + info.sender.index + (long)info.timestamp + info.networkView.GetHashCode();
    }

    [RPC]
    void Text(string text, byte[] bytes)
    {
        touched += text.Length + bytes.Length;
    }

    [RPC]
    void Throws(string text)
    {
        throw new InvalidOperationException(text);
    }

    [RPC]
    void Unsupported(double value)
    {
        touched += (long)value;
    }

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        touched += info.sender.index;
    }
}
