namespace QuarnEngine
{
    // Sound data that audio sources play.
    public sealed partial class AudioClip : Object
    {
    }

    // The ear of the scene; its static properties are the global volume and pause.
    public sealed partial class AudioListener : Behaviour
    {
    }

    // When sources and listeners write their velocity: decided on the first update
    // (fixed steps under a rigidbody, else every frame), or as chosen.
    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2,
    }
}
