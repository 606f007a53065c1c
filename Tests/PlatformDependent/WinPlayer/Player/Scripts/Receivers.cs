using QuarnEngine;

// Two components of one game object that both answer the same message.
public class Receiver : MonoBehaviour
{
    public bool Answer { get; private set; }

    void OnPing(bool value)
    {
        Answer = value;
        Debug.Log("Receiver: OnPing " + value);
    }
}

public class Echo : MonoBehaviour
{
    public bool Answer { get; private set; }

    void OnPing(bool value)
    {
        Answer = value;
        Debug.Log("Echo: OnPing " + value);
    }
}
