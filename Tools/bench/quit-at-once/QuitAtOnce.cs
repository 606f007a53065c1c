using QuarnEngine;

// Ends the game in its first frame. Built with REPORT_FIRST_UPDATE it first prints when
// that frame's Update began, in microseconds since 1970 on the system clock.
public class QuitAtOnce : MonoBehaviour
{
    void Update()
    {
#if REPORT_FIRST_UPDATE
        // Read before anything else, so that the printing is not counted.
        long ticks = System.DateTime.UtcNow.Ticks;
        System.Console.WriteLine("first_frame_unix_us " + (ticks - 621355968000000000L) / 10);
#endif
        Application.Quit();
    }
}
