using System.Collections.Generic;
using QuarnEngine;

namespace Benchmarks
{
    // One frame's worth of preference traffic from a script, against the same traffic on a
    // dictionary.
    public static class PreferenceLoops
    {
        static string[] s_Keys;

        static string[] Keys(int count)
        {
            if (s_Keys == null || s_Keys.Length != count)
            {
                s_Keys = new string[count];
                for (int i = 0; i < count; i++)
                    s_Keys[i] = "key " + i;
            }
            return s_Keys;
        }

        public static int PreferencesLoop(int count, int seed)
        {
            string[] keys = Keys(count);
            int sum = 0;
            for (int i = 0; i < count; i++)
                PlayerPrefs.SetInt(keys[i], seed + i);
            for (int i = 0; i < count; i++)
                sum += PlayerPrefs.GetInt(keys[i]);
            return sum;
        }

        static Dictionary<string, int> s_Values = new Dictionary<string, int>();

        public static int DictionaryLoop(int count, int seed)
        {
            string[] keys = Keys(count);
            int sum = 0;
            for (int i = 0; i < count; i++)
                s_Values[keys[i]] = seed + i;
            for (int i = 0; i < count; i++)
                sum += s_Values[keys[i]];
            return sum;
        }
    }
}
