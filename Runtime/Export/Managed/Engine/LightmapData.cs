namespace QuarnEngine
{
    // One entry of the scene's lightmap list (LightmapSettings.lightmaps). The engine reads
    // and writes the texture through the field m_Lightmap, which stays the first field.
    public sealed class LightmapData
    {
        internal Texture2D m_Lightmap;

        public Texture2D lightmap
        {
            get { return m_Lightmap; }
            set { m_Lightmap = value; }
        }
    }
}
