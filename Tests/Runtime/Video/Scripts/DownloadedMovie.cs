using QuarnEngine;

// Asks a download for its movie, which the engine's script interface does not offer: the
// engine has no downloads to stream a movie from.
public class DownloadedMovie
{
    public static MovieTexture Movie(WWW download)
    {
        return download.movie;
    }
}
