using System.Collections.Generic;
using QuarnEngine;

public enum Mood { Calm, Brave, Fierce }

// A nested serializable class: stored inside the component that holds it.
[System.Serializable]
public class Stage
{
    public int level = 1;
    public string title = "untitled";
    public float[] weights;
}

// The target of a component reference.
public class FieldTarget : MonoBehaviour
{
    public string mark = "unset";
}

// Holds serialized fields of every common kind and tells in "Awake" what the data gave
// them; the game quits on the first frame.
public class FieldHolder : MonoBehaviour
{
    public int count = -1;
    public float speed = -1.0f;
    public bool ready;
    public byte small;
    public string label = "default";
    public Mood mood = Mood.Calm;
    public int[] numbers;
    public List<string> names;
    public Stage stage;
    public List<Stage> stages;
    public Vector3 offset;
    public FieldTarget target;
    public GameObject buddy;
    // Never serialized: static, readonly and marked fields keep their own values.
    public static int shared = 5;
    public readonly int fixedValue = 6;
    [System.NonSerialized] public int skipped = 7;

    static string Join<T>(IEnumerable<T> items)
    {
        if (items == null)
            return "null";
        List<string> texts = new List<string>();
        foreach (T item in items)
            texts.Add(item.ToString());
        return "[" + string.Join(",", texts.ToArray()) + "]";
    }

    static string Describe(Stage s)
    {
        return s == null ? "null" : "(" + s.level + " " + s.title + " " + Join(s.weights) + ")";
    }

    void Awake()
    {
        List<string> stageTexts = new List<string>();
        if (stages != null)
            foreach (Stage s in stages)
                stageTexts.Add(Describe(s));
        Debug.Log("FieldHolder: count " + count + "; speed " + speed + "; ready " + ready + "; small " + small +
                  "; label " + label + "; mood " + mood + "; numbers " + Join(numbers) + "; names " + Join(names) +
                  "; stage " + Describe(stage) + "; stages [" + string.Join(",", stageTexts.ToArray()) + "]" +
                  "; offset (" + offset.x + " " + offset.y + " " + offset.z + ")" +
                  "; target " + (target != null ? target.gameObject.name + ":" + target.mark : "null") +
                  "; buddy " + (buddy != null ? buddy.name : "null") +
                  "; unserialized " + shared + " " + fixedValue + " " + skipped);
    }

    void Update()
    {
        Debug.Log("FieldHolder: quits");
        Application.Quit();
    }
}
