namespace QuarnEngine
{
    // x and y are the corner with the smallest coordinates; xMax and yMax lie outside.
    public partial struct Rect
    {
        public static Rect MinMaxRect(float left, float top, float right, float bottom)
        {
            return new Rect(left, top, right - left, bottom - top);
        }

        public void Set(float left, float top, float newWidth, float newHeight)
        {
            x = left;
            y = top;
            width = newWidth;
            height = newHeight;
        }

        // Setting a minimum keeps the opposite edge where it is.
        public float xMin
        {
            get { return x; }
            set
            {
                float right = x + width;
                x = value;
                width = right - x;
            }
        }

        public float yMin
        {
            get { return y; }
            set
            {
                float bottom = y + height;
                y = value;
                height = bottom - y;
            }
        }

        public float xMax
        {
            get { return x + width; }
            set { width = value - x; }
        }

        public float yMax
        {
            get { return y + height; }
            set { height = value - y; }
        }

        public Vector2 center
        {
            get { return new Vector2(x + width / 2f, y + height / 2f); }
        }

        // The minimum edges are inside, the maximum edges outside.
        public bool Contains(Vector2 point)
        {
            return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
        }

        public bool Contains(Vector3 point)
        {
            return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
        }

        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width && lhs.height == rhs.height;
        }

        public static bool operator !=(Rect lhs, Rect rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            Rect r = (Rect)other;
            return x.Equals(r.x) && y.Equals(r.y) && width.Equals(r.width) && height.Equals(r.height);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (width.GetHashCode() << 2) ^ (y.GetHashCode() >> 2) ^ (height.GetHashCode() >> 1);
        }
    }
}
