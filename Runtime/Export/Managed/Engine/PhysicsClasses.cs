namespace QuarnEngine
{
    // How a force reaches a body; the values are the physics kit's own.
    public enum ForceMode
    {
        Force = 0,
        Acceleration = 5,
        Impulse = 1,
        VelocityChange = 2,
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    // How the values of two touching materials combine.
    public enum PhysicMaterialCombine
    {
        Average = 0,
        Minimum = 1,
        Multiply = 2,
        Maximum = 3,
    }

    // A half line from an origin along a unit direction.
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = Vector3.Normalize(direction);
        }

        public Vector3 origin
        {
            get { return m_Origin; }
            set { m_Origin = value; }
        }

        public Vector3 direction
        {
            get { return m_Direction; }
            set { m_Direction = Vector3.Normalize(value); }
        }

        public Vector3 GetPoint(float distance)
        {
            return m_Origin + m_Direction * distance;
        }

        public override string ToString()
        {
            return ToString("F1");
        }

        public string ToString(string format)
        {
            return "Origin: " + m_Origin.ToString(format) + ", Dir: " + m_Direction.ToString(format);
        }
    }

    // The public ray casts and their shorter forms: an unlimited distance and every layer but
    // "Ignore Raycast" unless given.
    public static partial class Physics
    {
        public const int kIgnoreRaycastLayer = 1 << 2;
        public const int kDefaultRaycastLayers = ~kIgnoreRaycastLayer;
        public const int kAllLayers = ~0;

        public static bool Raycast(Vector3 origin, Vector3 direction)
        {
            return Internal_RaycastTest(origin, direction, float.PositiveInfinity, kDefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float distance)
        {
            return Internal_RaycastTest(origin, direction, distance, kDefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float distance, int layerMask)
        {
            return Internal_RaycastTest(origin, direction, distance, layerMask);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo)
        {
            return Internal_Raycast(origin, direction, out hitInfo, float.PositiveInfinity, kDefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance)
        {
            return Internal_Raycast(origin, direction, out hitInfo, distance, kDefaultRaycastLayers);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float distance, int layerMask)
        {
            return Internal_Raycast(origin, direction, out hitInfo, distance, layerMask);
        }

        public static bool Raycast(Ray ray)
        {
            return Raycast(ray.origin, ray.direction);
        }

        public static bool Raycast(Ray ray, float distance)
        {
            return Raycast(ray.origin, ray.direction, distance);
        }

        public static bool Raycast(Ray ray, float distance, int layerMask)
        {
            return Raycast(ray.origin, ray.direction, distance, layerMask);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float distance)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo, distance);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float distance, int layerMask)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo, distance, layerMask);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction)
        {
            return RaycastAll(origin, direction, float.PositiveInfinity, kDefaultRaycastLayers);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float distance)
        {
            return RaycastAll(origin, direction, distance, kDefaultRaycastLayers);
        }

        public static RaycastHit[] RaycastAll(Ray ray)
        {
            return RaycastAll(ray.origin, ray.direction, float.PositiveInfinity, kDefaultRaycastLayers);
        }

        public static RaycastHit[] RaycastAll(Ray ray, float distance)
        {
            return RaycastAll(ray.origin, ray.direction, distance, kDefaultRaycastLayers);
        }

        public static RaycastHit[] RaycastAll(Ray ray, float distance, int layerMask)
        {
            return RaycastAll(ray.origin, ray.direction, distance, layerMask);
        }

        public static bool Linecast(Vector3 start, Vector3 end)
        {
            return Linecast(start, end, kDefaultRaycastLayers);
        }

        public static bool Linecast(Vector3 start, Vector3 end, int layerMask)
        {
            Vector3 direction = new Vector3(end.x - start.x, end.y - start.y, end.z - start.z);
            return Internal_RaycastTest(start, direction, Vector3.Magnitude(direction), layerMask);
        }

        public static bool Linecast(Vector3 start, Vector3 end, out RaycastHit hitInfo)
        {
            return Linecast(start, end, out hitInfo, kDefaultRaycastLayers);
        }

        public static bool Linecast(Vector3 start, Vector3 end, out RaycastHit hitInfo, int layerMask)
        {
            Vector3 direction = new Vector3(end.x - start.x, end.y - start.y, end.z - start.z);
            return Internal_Raycast(start, direction, out hitInfo, Vector3.Magnitude(direction), layerMask);
        }

        public static Collider[] OverlapSphere(Vector3 position, float radius)
        {
            return OverlapSphere(position, radius, kAllLayers);
        }

        public static bool CheckSphere(Vector3 position, float radius)
        {
            return CheckSphere(position, radius, kDefaultRaycastLayers);
        }

        public static bool CheckCapsule(Vector3 start, Vector3 end, float radius)
        {
            return CheckCapsule(start, end, radius, kDefaultRaycastLayers);
        }

        public static void IgnoreCollision(Collider collider1, Collider collider2)
        {
            IgnoreCollision(collider1, collider2, true);
        }
    }

    // The force calls without a mode push with ForceMode.Force.
    public partial class Rigidbody
    {
        public void AddForce(Vector3 force)
        {
            AddForce(force, ForceMode.Force);
        }

        public void AddForce(float x, float y, float z)
        {
            AddForce(new Vector3(x, y, z), ForceMode.Force);
        }

        public void AddForce(float x, float y, float z, ForceMode mode)
        {
            AddForce(new Vector3(x, y, z), mode);
        }

        public void AddRelativeForce(Vector3 force)
        {
            AddRelativeForce(force, ForceMode.Force);
        }

        public void AddRelativeForce(float x, float y, float z)
        {
            AddRelativeForce(new Vector3(x, y, z), ForceMode.Force);
        }

        public void AddTorque(Vector3 torque)
        {
            AddTorque(torque, ForceMode.Force);
        }

        public void AddTorque(float x, float y, float z)
        {
            AddTorque(new Vector3(x, y, z), ForceMode.Force);
        }

        public void AddRelativeTorque(Vector3 torque)
        {
            AddRelativeTorque(torque, ForceMode.Force);
        }

        public void AddRelativeTorque(float x, float y, float z)
        {
            AddRelativeTorque(new Vector3(x, y, z), ForceMode.Force);
        }

        public void AddForceAtPosition(Vector3 force, Vector3 position)
        {
            AddForceAtPosition(force, position, ForceMode.Force);
        }

        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius)
        {
            AddExplosionForce(explosionForce, explosionPosition, explosionRadius, 0f, ForceMode.Force);
        }

        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier)
        {
            AddExplosionForce(explosionForce, explosionPosition, explosionRadius, upwardsModifier, ForceMode.Force);
        }
    }

    public partial class Collider
    {
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float distance)
        {
            return Internal_Raycast(ray.origin, ray.direction, out hitInfo, distance);
        }
    }

    public partial class BoxCollider : Collider
    {
    }

    public partial class SphereCollider : Collider
    {
    }

    public partial class CapsuleCollider : Collider
    {
    }

    public partial class RaycastCollider : Collider
    {
    }

    public partial class PhysicMaterial : Object
    {
        public PhysicMaterial()
        {
            Internal_CreateDynamicsMaterial(this, null);
        }

        public PhysicMaterial(string name)
        {
            Internal_CreateDynamicsMaterial(this, name);
        }
    }
}
