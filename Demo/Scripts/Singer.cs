using QuarnEngine;

// Sings to the director, who listens: the singer's own audio source loops a tone while
// the singer circles a point near the director, so the tone pans from ear to ear and
// rises in pitch as the singer comes nearer and falls as it goes away. A chime sounds
// from the singer once a second, and for a moment the listener's volume dips.
public class Singer : MonoBehaviour
{
    const float kTwoPi = (float)(2.0 * System.Math.PI);

    public AudioClip chime;
    public Vector3 centre;
    public float radius = 1.0f;
    public float secondsPerLap = 1.0f;
    public float dipFrom;
    public float dipTo;
    public float dipVolume = 1.0f;

    float started;
    int chimes;

    void Start()
    {
        started = Time.time;
        Debug.Log("Singer: circling (" + centre.x + ", " + centre.y + ", " + centre.z + ") at radius " + radius +
                  " every " + secondsPerLap + " s, singing " + audio.clip.name + " (" + audio.clip.frequency +
                  " Hz, " + audio.clip.length + " s, looping: " + audio.loop + ")");
    }

    void Update()
    {
        float sung = Time.time - started;
        // Anticlockwise seen from above, starting at the centre's right.
        float angle = kTwoPi * sung / secondsPerLap;
        transform.position = new Vector3(centre.x + radius * (float)System.Math.Cos(angle), centre.y,
                                         centre.z + radius * (float)System.Math.Sin(angle));
        if (sung >= chimes)
        {
            audio.PlayOneShot(chime, 1.0f);
            ++chimes;
        }
        AudioListener.volume = sung >= dipFrom && sung < dipTo ? dipVolume : 1.0f;
    }
}
