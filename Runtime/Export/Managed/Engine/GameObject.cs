using System.Runtime.InteropServices;

namespace QuarnEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GameObject : Object
    {
        GameObject()
        {
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial class Transform : Component
    {
        protected Transform()
        {
        }
    }
}
