namespace QuarnEngine
{
    // Engine component classes that game objects and components name in their properties.
    // Their own script API arrives with the bindings of their subsystems.
    public partial class Rigidbody : Component
    {
    }

    public partial class Light : Behaviour
    {
    }

    public sealed partial class Skybox : Behaviour
    {
    }

    public sealed partial class Projector : Behaviour
    {
    }

    public sealed partial class LensFlare : Behaviour
    {
    }

    public sealed partial class Flare : Object
    {
    }

    public partial class Animation : Behaviour
    {
    }

    public partial class ConstantForce : Behaviour
    {
    }

    public partial class Renderer : Component
    {
    }

    public partial class GUIElement : Behaviour
    {
    }

    public partial class GUIText : GUIElement
    {
    }

    public partial class GUITexture : GUIElement
    {
    }

    public partial class NetworkView : Behaviour
    {
    }

    public partial class Joint : Component
    {
    }

    public partial class HingeJoint : Joint
    {
    }

    public partial class ParticleEmitter : Component
    {
    }

    public partial class AnimationClip : Object
    {
    }

    // The shapes that GameObject.CreatePrimitive builds.
    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
    }

    // Accepted for compatibility: a message that no script handles is never reported.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }
}
