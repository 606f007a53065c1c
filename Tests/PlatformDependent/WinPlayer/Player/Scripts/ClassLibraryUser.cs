using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using QuarnEngine;

// Uses a type of each class library a game's compiler references by default: HashSet<T>
// (System.Core), LINQ's Sum (System.Core) and Stopwatch (System).
public class ClassLibraryUser : MonoBehaviour
{
    void Start()
    {
        Stopwatch watch = Stopwatch.StartNew();
        HashSet<string> names = new HashSet<string> { "tower", "ground", "tower", "sky" };
        int sum = new List<int> { 3, 4, 5 }.Sum();
        watch.Stop();
        QuarnEngine.Debug.Log("ClassLibraryUser: " + names.Count + " distinct names, sum " + sum +
                              ", stopwatch ran " + (watch.ElapsedTicks >= 0));
    }
}
