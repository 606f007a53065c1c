using System.Runtime.InteropServices;
using QuarnEngine;

// Calls into the game's native plug-in, which the data folder's plug-in folder holds.
public class PluginCaller : MonoBehaviour
{
    [DllImport("QuarnTestGreeter")]
    static extern int quarn_test_greeter_answer(int question);

    void Start()
    {
        Debug.Log("PluginCaller: the plug-in answers " + quarn_test_greeter_answer(41));
    }
}
