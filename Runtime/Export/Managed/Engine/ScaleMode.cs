namespace QuarnEngine
{
    // How GUI.DrawTexture places an image whose proportions differ from its rectangle's.
    public enum ScaleMode
    {
        // The image is stretched over the whole rectangle.
        StretchToFill = 0,
        // The image keeps its proportions and covers the rectangle, centred; what sticks out
        // is cut off.
        ScaleAndCrop = 1,
        // The image keeps its proportions and fits inside the rectangle, centred.
        ScaleToFit = 2,
    }
}
