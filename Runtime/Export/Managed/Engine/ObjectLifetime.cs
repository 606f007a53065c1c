namespace QuarnEngine
{
    // The short forms of destroying objects: without a delay, and without destroying assets.
    public partial class Object
    {
        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        public static void DestroyObject(Object obj)
        {
            DestroyObject(obj, 0.0f);
        }

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }
    }
}
