using QuarnEngine;

// The sign above the tower: greets at first, then tells how long the tower has stood,
// every two seconds.
public class HudSign : MonoBehaviour
{
    TextMesh sign;
    int seconds;

    void Start()
    {
        sign = (TextMesh)GetComponent(typeof(TextMesh));
        Show("Quarn Tower");
        InvokeRepeating("Tick", 2.0f, 2.0f);
    }

    void Tick()
    {
        seconds += 2;
        Show("Standing " + seconds + " s");
    }

    void Show(string text)
    {
        sign.text = text;
        Debug.Log("HudSign: showing \"" + sign.text + "\"");
    }
}
