// An assembly with a type and a member of each kind the API listing tells apart, public and
// hidden, so that the tests see what it lists, how, in which order and what it leaves out.
using System;
using System.Collections;

#pragma warning disable 67, 169, 414, 649

namespace Sample
{
    public enum Mode
    {
        On = 1,
        Off = 0,
        Auto = -1,
    }

    public delegate void Handler(int code, string text);

    public interface IShape
    {
        float Area { get; }
        void Scale(float factor);
    }

    public struct Point
    {
        public const float kEpsilon = 1E-05f;
        public float x;
        public float y;

        public Point(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public static Point operator +(Point a, Point b) { return new Point(a.x + b.x, a.y + b.y); }
        public static implicit operator Point(float both) { return new Point(both, both); }
    }

    public class Shape : IShape, IEnumerable
    {
        public const string kName = "shape \"one\"";
        public static readonly int Count = 3;
        protected int m_Protected;
        internal int m_Internal;
        private int m_Private;

        public Shape() { }
        protected Shape(int sides) { }
        internal Shape(string hidden) { }

        public float Area { get { return 0f; } }
        public int Sides { get; protected set; }
        internal int HiddenProperty { get; set; }
        public int this[int index] { get { return index; } }

        public event Handler Changed;

        public void Scale(float factor) { }
        public virtual bool TryGet(out int value, ref Point at, params int[] rest) { value = 0; return true; }
        public static Shape Make<T>(T[] items) { return null; }
        public IEnumerator GetEnumerator() { return null; }
        public override string ToString() { return "shape"; }
        internal void Hidden() { }
        private void Secret() { }
        protected internal void Shared() { }

        public class Nested
        {
        }

        private class Private
        {
        }
    }

    public static class Tools
    {
        public static int Twice(int value) { return value * 2; }
    }

    public abstract class Base
    {
        protected abstract void Run();
    }

    public sealed class Derived : Base
    {
        protected override void Run() { }
    }

    internal class InternalType
    {
        public void Visible() { }
    }
}
