using QuarnEngine;

// The title menu, drawn in OnGUI with automatic layout: the game's title and two buttons,
// "Play" (loads the meadow) and "Quit". Without a display (batch mode, where the player
// draws on its null device and no click can come) the menu takes the choice its scene
// gives it, so a batch run plays the same game every time.
public class Menu : MonoBehaviour
{
    public string title = "Meadow Run";
    public string playLevel = "Meadow";
    public string choiceWithoutDisplay = "Play";

    string choice;
    bool shown;

    void Awake()
    {
        // Batch mode runs frame after frame without waiting; each frame is a fiftieth of a
        // second of game time, one physics step, so the run is the same on every machine.
        if (SystemInfo.graphicsDeviceName == "Null Device")
        {
            Time.captureFramerate = 50;
            choice = choiceWithoutDisplay;
        }
        else
        {
            Application.targetFrameRate = 60;
        }
    }

    void OnGUI()
    {
        GUILayout.BeginArea(new Rect(Screen.width / 2 - 110, Screen.height / 2 - 80, 220, 160), title, GUI.skin.window);
        bool play = GUILayout.Button("Play");
        bool quit = GUILayout.Button("Quit");
        GUILayout.EndArea();

        if (!shown && Event.current.type == EventType.Repaint)
        {
            shown = true;
            Debug.Log("Menu: " + title + " with the buttons Play and Quit" +
                      (choice != null ? "; without a display the menu chooses " + choice : ""));
        }
        // A scripted choice is taken once the menu has been drawn.
        if (shown && choice != null)
        {
            play = choice == "Play";
            quit = choice == "Quit";
            choice = null;
        }
        if (play)
        {
            Debug.Log("Menu: Play: loading " + playLevel);
            Application.LoadLevel(playLevel);
        }
        else if (quit)
        {
            Debug.Log("Menu: Quit");
            Application.Quit();
        }
    }
}
