namespace QuarnEngine
{
    // Where the origin lies on a block of text.
    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    }

    // How each line sits within a block of text.
    public enum TextAlignment
    {
        Left = 0,
        Center = 1,
        Right = 2,
    }

    public partial class Font : Object
    {
    }

    public partial class GUIText : GUIElement
    {
        // In screen pixels, added to the position of pixel-correct text.
        public Vector2 pixelOffset
        {
            get
            {
                Vector2 offset;
                Internal_GetPixelOffset(out offset);
                return offset;
            }
            set { Internal_SetPixelOffset(value); }
        }
    }
}
