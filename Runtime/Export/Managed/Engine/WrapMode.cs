namespace QuarnEngine
{
    // How animation continues past its end.
    public enum WrapMode
    {
        Default = 0,
        Once = 1,
        Loop = 2,
        PingPong = 4,
        ClampForever = 8,
    }
}
