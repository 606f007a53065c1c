using QuarnEngine;

// Plays the demo's movie: a looping movie texture whose sound plays through this object's
// audio source; the level's "Movie Quad" shows the texture. The script interface gives a
// movie no clock, so the screen counts its loops by the movie's known length.
public class MovieScreen : MonoBehaviour
{
    public MovieTexture movie;
    public float secondsPerLoop = 2.0f;

    float started;
    int loops;

    void Start()
    {
        movie.loop = true;
        movie.Play();
        audio.Play();
        started = Time.time;
        Debug.Log("MovieScreen: playing " + movie.name + " (" + movie.width + "x" + movie.height + ", ready: " +
                  movie.isReadyToPlay + ", playing: " + movie.isPlaying + ", sound: " + movie.audioClip.name + ")");
    }

    void Update()
    {
        if (Time.time - started < (loops + 1) * secondsPerLoop)
            return;
        ++loops;
        Debug.Log("MovieScreen: loop " + loops + " begins, playing: " + movie.isPlaying);
    }
}
