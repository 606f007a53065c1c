using System;

namespace QuarnEngine
{
    // Points are columns: a matrix transforms a point by multiplying it from the left.
    public partial struct Matrix4x4
    {
        // Element (row, column). Each of the two is checked on its own: a row past 3 would
        // otherwise reach into the next column.
        public float this[int row, int column]
        {
            get { return this[Index(row, column)]; }
            set { this[Index(row, column)] = value; }
        }

        static int Index(int row, int column)
        {
            if ((uint)row > 3u || (uint)column > 3u)
                throw new IndexOutOfRangeException("Invalid matrix index!");
            return row + column * 4;
        }

        // Elements in column order: index = row + 4 * column.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m00;
                    case 1: return m10;
                    case 2: return m20;
                    case 3: return m30;
                    case 4: return m01;
                    case 5: return m11;
                    case 6: return m21;
                    case 7: return m31;
                    case 8: return m02;
                    case 9: return m12;
                    case 10: return m22;
                    case 11: return m32;
                    case 12: return m03;
                    case 13: return m13;
                    case 14: return m23;
                    case 15: return m33;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m00 = value; break;
                    case 1: m10 = value; break;
                    case 2: m20 = value; break;
                    case 3: m30 = value; break;
                    case 4: m01 = value; break;
                    case 5: m11 = value; break;
                    case 6: m21 = value; break;
                    case 7: m31 = value; break;
                    case 8: m02 = value; break;
                    case 9: m12 = value; break;
                    case 10: m22 = value; break;
                    case 11: m32 = value; break;
                    case 12: m03 = value; break;
                    case 13: m13 = value; break;
                    case 14: m23 = value; break;
                    case 15: m33 = value; break;
                    default: throw new IndexOutOfRangeException("Invalid matrix index!");
                }
            }
        }

        public static Matrix4x4 zero
        {
            get { return new Matrix4x4(); }
        }

        public static Matrix4x4 identity
        {
            get
            {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = 1f;
                m.m11 = 1f;
                m.m22 = 1f;
                m.m33 = 1f;
                return m;
            }
        }

        // The zero matrix when the matrix has no inverse.
        public Matrix4x4 inverse
        {
            get { return Inverse(this); }
        }

        public Matrix4x4 transpose
        {
            get { return Transpose(this); }
        }

        // Every element within 0.00001 of the identity's.
        public bool isIdentity
        {
            get { return get_isIdentity(this); }
        }

        public Vector4 GetColumn(int column)
        {
            return new Vector4(this[0, column], this[1, column], this[2, column], this[3, column]);
        }

        public Vector4 GetRow(int row)
        {
            return new Vector4(this[row, 0], this[row, 1], this[row, 2], this[row, 3]);
        }

        // The transform rhs followed by lhs.
        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    result[row, column] = lhs[row, 0] * rhs[0, column] + lhs[row, 1] * rhs[1, column] +
                                          lhs[row, 2] * rhs[2, column] + lhs[row, 3] * rhs[3, column];
            return result;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 v)
        {
            return new Vector4(lhs.m00 * v.x + lhs.m01 * v.y + lhs.m02 * v.z + lhs.m03 * v.w,
                               lhs.m10 * v.x + lhs.m11 * v.y + lhs.m12 * v.z + lhs.m13 * v.w,
                               lhs.m20 * v.x + lhs.m21 * v.y + lhs.m22 * v.z + lhs.m23 * v.w,
                               lhs.m30 * v.x + lhs.m31 * v.y + lhs.m32 * v.z + lhs.m33 * v.w);
        }

        // The point transformed with w = 1 and divided by the resulting w, so projections work.
        public Vector3 MultiplyPoint(Vector3 v)
        {
            float w = 1f / (m30 * v.x + m31 * v.y + m32 * v.z + m33);
            return new Vector3((m00 * v.x + m01 * v.y + m02 * v.z + m03) * w,
                               (m10 * v.x + m11 * v.y + m12 * v.z + m13) * w,
                               (m20 * v.x + m21 * v.y + m22 * v.z + m23) * w);
        }

        // The point transformed by the top three rows only: fast for affine transforms.
        public Vector3 MultiplyPoint3x4(Vector3 v)
        {
            return new Vector3(m00 * v.x + m01 * v.y + m02 * v.z + m03, m10 * v.x + m11 * v.y + m12 * v.z + m13,
                               m20 * v.x + m21 * v.y + m22 * v.z + m23);
        }

        // The direction transformed without the translation.
        public Vector3 MultiplyVector(Vector3 v)
        {
            return new Vector3(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                               m20 * v.x + m21 * v.y + m22 * v.z);
        }

        // Equal when every column is equal within the tolerance of Vector4 equality.
        public static bool operator ==(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            return lhs.GetColumn(0) == rhs.GetColumn(0) && lhs.GetColumn(1) == rhs.GetColumn(1) &&
                   lhs.GetColumn(2) == rhs.GetColumn(2) && lhs.GetColumn(3) == rhs.GetColumn(3);
        }

        public static bool operator !=(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            return !(lhs == rhs);
        }

        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            for (int i = 0; i < 16; ++i)
                if (!this[i].Equals(m[i]))
                    return false;
            return true;
        }

        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
                   (GetColumn(3).GetHashCode() >> 1);
        }
    }
}
