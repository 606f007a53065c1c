using System.Collections;
using System.Runtime.CompilerServices;

namespace QuarnEngine
{
    // What scripts do with a transform beyond the bound calls: moving and turning it in its
    // own or the world's space, its axes as directions, its world rotation in Euler angles,
    // point and direction conversions from three floats, and its children by foreach.
    // Angles here are in degrees; the bound RotateAround(axis, angle) and
    // RotateAroundLocal(axis, angle) take radians.
    public partial class Transform : IEnumerable
    {
        // Moves the transform along its own axes (the rotation only, not the scale). Scripts
        // call this for many objects each frame: its three engine calls are inlined into the
        // caller rather than reached through another call.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Translate(Vector3 translation)
        {
            position += TransformDirection(translation);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Translate(Vector3 translation, Space relativeTo)
        {
            if (relativeTo == Space.World)
                position += translation;
            else
                position += TransformDirection(translation);
        }

        public void Translate(float x, float y, float z)
        {
            Translate(new Vector3(x, y, z), Space.Self);
        }

        public void Translate(float x, float y, float z, Space relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Moves along the axes of another transform; a null (or destroyed) one means the world.
        public void Translate(Vector3 translation, Transform relativeTo)
        {
            if (relativeTo != null)
                position += relativeTo.TransformDirection(translation);
            else
                position += translation;
        }

        public void Translate(float x, float y, float z, Transform relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // Turns by Euler angles in degrees: about z, then x, then y.
        public void Rotate(Vector3 eulerAngles)
        {
            Rotate(eulerAngles, Space.Self);
        }

        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            Quaternion turn = Quaternion.Euler(eulerAngles);
            if (relativeTo == Space.Self)
                localRotation = localRotation * turn;
            else
                rotation = turn * rotation;
        }

        public void Rotate(float xAngle, float yAngle, float zAngle)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self);
        }

        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }

        // Turns by the angle in degrees about the axis, given in the transform's own space
        // or the world's.
        public void Rotate(Vector3 axis, float angle)
        {
            Rotate(axis, angle, Space.Self);
        }

        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            Vector3 worldAxis = relativeTo == Space.Self ? TransformDirection(axis) : axis;
            RotateAround(worldAxis, angle * Mathf.Deg2Rad);
        }

        // Turns the transform by the angle in degrees about the world axis through the point,
        // which moves its position too. The position follows the turn the engine made, so an
        // axis too short to turn about moves nothing.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Quaternion before = rotation;
            RotateAround(axis, angle * Mathf.Deg2Rad);
            Quaternion turn = rotation * Quaternion.Inverse(before);
            position = point + turn * (position - point);
        }

        // The transform's axes in world space. Setting forward turns it as LookAt does, with
        // the world's up; setting right or up takes the shortest turn of that axis onto the
        // direction. A zero direction leaves the rotation as it is.
        public Vector3 forward
        {
            get { return rotation * Vector3.forward; }
            set { LookAt(position + value, Vector3.up); }
        }

        public Vector3 right
        {
            get { return rotation * Vector3.right; }
            set { TurnAxisOnto(Vector3.right, value); }
        }

        public Vector3 up
        {
            get { return rotation * Vector3.up; }
            set { TurnAxisOnto(Vector3.up, value); }
        }

        // The world rotation as Euler angles in degrees, each from 0 to 360, read and written
        // as localEulerAngles reads and writes the local one.
        public Vector3 eulerAngles
        {
            get { return rotation.eulerAngles; }
            set { rotation = Quaternion.Euler(value); }
        }

        public Vector3 TransformPoint(float x, float y, float z)
        {
            return TransformPoint(new Vector3(x, y, z));
        }

        public Vector3 InverseTransformPoint(float x, float y, float z)
        {
            return InverseTransformPoint(new Vector3(x, y, z));
        }

        public Vector3 TransformDirection(float x, float y, float z)
        {
            return TransformDirection(new Vector3(x, y, z));
        }

        public Vector3 InverseTransformDirection(float x, float y, float z)
        {
            return InverseTransformDirection(new Vector3(x, y, z));
        }

        // The children in order, read by index as the loop goes.
        public IEnumerator GetEnumerator()
        {
            return new ChildEnumerator(this);
        }

        sealed class ChildEnumerator : IEnumerator
        {
            readonly Transform m_Parent;
            int m_Index = -1;

            public ChildEnumerator(Transform parent)
            {
                m_Parent = parent;
            }

            public object Current
            {
                get { return m_Parent.GetChild(m_Index); }
            }

            public bool MoveNext()
            {
                return ++m_Index < m_Parent.childCount;
            }

            public void Reset()
            {
                m_Index = -1;
            }
        }

        void TurnAxisOnto(Vector3 axis, Vector3 direction)
        {
            // A zero direction names no turn: the rotation stays as it is.
            if (direction.magnitude <= Vector3.kEpsilon)
                return;
            rotation = Quaternion.FromToRotation(axis, direction);
        }
    }
}
