using QuarnEngine;
using System.Collections;

// A game script whose methods hold the kinds of instruction a method body holds: short and
// long branches, a switch, calls, fields, strings, tokens, exception clauses with a filter,
// arrays and boxing, and a coroutine.
public class BodyScript : MonoBehaviour
{
    public int score;
    public string title = "body";
    static int s_Guarded;
    float[] m_Samples = new float[4];

    public int Tally(int rounds)
    {
        int total = 0;
        for (int i = 0; i < rounds; ++i)
        {
            switch (i % 4)
            {
            case 0: total += 3; break;
            case 1: total += Twice(i); break;
            case 2: total -= 1; break;
            default: total ^= 5; break;
            }
            if (total > 10000)
                goto Done;
        }
        total += title.Length;
    Done:
        return total;
    }

    public string Guard(int value)
    {
        try
        {
            if (value > 100)
                throw new System.InvalidOperationException("too big");
            return "fits";
        }
        catch (System.InvalidOperationException) when (value > 1000)
        {
            return "far too big";
        }
        catch (System.InvalidOperationException)
        {
            return "too big";
        }
        finally
        {
            s_Guarded++;
        }
    }

    static int Twice(int value)
    {
        return value * 2;
    }

    public object Mix(long big, double ratio)
    {
        m_Samples[1] = (float)ratio;
        object boxed = big + (long)m_Samples[1];
        return boxed is long ? typeof(BodyScript) : null;
    }

    IEnumerator Start()
    {
        yield return null;
        score = Tally(3);
    }

    void Update()
    {
        score += Guard(score).Length;
    }
}
