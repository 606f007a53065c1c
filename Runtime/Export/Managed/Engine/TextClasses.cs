namespace QuarnEngine
{
    // The point of a text block that sits at the text's origin, upper left to lower right.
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

    // How the lines of a text block line up with each other.
    public enum TextAlignment
    {
        Left = 0,
        Center = 1,
        Right = 2,
    }

    public sealed partial class Font : Object
    {
    }

    // Text laid out into a mesh that the game object's mesh renderer draws.
    public sealed partial class TextMesh : Component
    {
    }

    // Draws the scene's GUI elements over its camera's picture and finds the one under a
    // screen point.
    public sealed partial class GUILayer : Behaviour
    {
    }
}
