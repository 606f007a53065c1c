namespace QuarnEngine
{
    // Immediate-mode drawing through the graphics device: vertices, colours and texture
    // coordinates between Begin and End, and the matrices they are drawn with.
    public sealed partial class GL
    {
        public const int TRIANGLES = 0x0004;
        public const int TRIANGLE_STRIP = 0x0005;
        public const int QUADS = 0x0007;
        public const int LINES = 0x0001;

        GL()
        {
        }

        // A projection over the pixel rectangle, with the identity modelview.
        public static void LoadPixelMatrix(float left, float right, float bottom, float top)
        {
            LoadPixelMatrixArgs(left, right, bottom, top);
        }
    }
}
