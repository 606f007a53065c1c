namespace QuarnEngine
{
    public partial struct Bounds
    {
        public Vector3 min
        {
            get { return m_Center - m_Extents; }
            set { SetMinMax(value, max); }
        }

        public Vector3 max
        {
            get { return m_Center + m_Extents; }
            set { SetMinMax(min, value); }
        }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        // Grows the box to hold the point.
        public void Encapsulate(Vector3 point)
        {
            SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point));
        }

        // Grows the box to hold the other box.
        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.m_Center - bounds.m_Extents);
            Encapsulate(bounds.m_Center + bounds.m_Extents);
        }

        // Grows the size by amount along every axis.
        public void Expand(float amount)
        {
            amount *= 0.5f;
            m_Extents = new Vector3(m_Extents.x + amount, m_Extents.y + amount, m_Extents.z + amount);
        }

        // Grows the size by amount's components.
        public void Expand(Vector3 amount)
        {
            m_Extents += amount * 0.5f;
        }

        // True when the boxes overlap or touch.
        public bool Intersects(Bounds bounds)
        {
            Vector3 ownMin = min;
            Vector3 ownMax = max;
            Vector3 otherMin = bounds.min;
            Vector3 otherMax = bounds.max;
            return ownMin.x <= otherMax.x && ownMax.x >= otherMin.x && ownMin.y <= otherMax.y &&
                   ownMax.y >= otherMin.y && ownMin.z <= otherMax.z && ownMax.z >= otherMin.z;
        }

        // The point of the box nearest to point: point itself when it is inside.
        public Vector3 ClosestPoint(Vector3 point)
        {
            Vector3 ownMin = min;
            Vector3 ownMax = max;
            return new Vector3(Mathf.Clamp(point.x, ownMin.x, ownMax.x), Mathf.Clamp(point.y, ownMin.y, ownMax.y),
                               Mathf.Clamp(point.z, ownMin.z, ownMax.z));
        }

        // True for a point inside the box or on its faces.
        public bool Contains(Vector3 point)
        {
            return Internal_Contains(this, point);
        }

        // The squared distance from the point to the box; 0 inside.
        public float SqrDistance(Vector3 point)
        {
            return Internal_SqrDistance(this, point);
        }

        public bool IntersectRay(Ray ray)
        {
            float distance;
            return Internal_IntersectRay(ray, this, out distance);
        }

        // The distance along the ray to where it enters the box; negative when the ray
        // starts inside.
        public bool IntersectRay(Ray ray, out float distance)
        {
            return Internal_IntersectRay(ray, this, out distance);
        }

        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
        }

        public static bool operator !=(Bounds lhs, Bounds rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds b = (Bounds)other;
            return m_Center.Equals(b.m_Center) && m_Extents.Equals(b.m_Extents);
        }

        public override int GetHashCode()
        {
            return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
        }
    }
}
