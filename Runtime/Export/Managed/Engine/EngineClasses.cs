namespace QuarnEngine
{
    // Engine classes that the script runtime looks up by name. Their script API arrives
    // with the bindings of their subsystems.
    public partial class Camera : Behaviour
    {
    }

    public partial class Collider : Component
    {
    }

    public sealed partial class Mesh : Object
    {
        public Mesh()
        {
            Internal_Create(this);
        }
    }
}
