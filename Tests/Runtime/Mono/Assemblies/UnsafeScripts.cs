using QuarnEngine;

// A game script built with unsafe code: the runtime's verifier finds its pointer code
// unverifiable, as it is in every assembly built so.
public class PointerScript : MonoBehaviour
{
    public static unsafe int Sum(int[] values)
    {
        int sum = 0;
        fixed (int* first = values)
        {
            for (int i = 0; i < values.Length; ++i)
                sum += first[i];
        }
        return sum;
    }
}
