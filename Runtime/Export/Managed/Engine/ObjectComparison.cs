namespace QuarnEngine
{
    // Scripts compare engine objects by what they stand for: a destroyed object equals null.
    public partial class Object
    {
        public static bool operator ==(Object x, Object y)
        {
            return CompareBaseObjects(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !CompareBaseObjects(x, y);
        }

        public static implicit operator bool(Object exists)
        {
            return !CompareBaseObjects(exists, null);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            return Internal_InstantiateSingle(original, position, rotation);
        }

        public static Object Instantiate(Object original)
        {
            return Internal_CloneSingle(original);
        }
    }
}
