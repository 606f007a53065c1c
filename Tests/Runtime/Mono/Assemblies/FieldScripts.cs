// Script classes whose serialized fields the field serialization tests write, read and
// remap. Dump renders any object's fields as text, so that two objects can be compared
// field by field from native code.

// Fields are set through serialization, which the compiler cannot see.
#pragma warning disable 0169, 0414, 0649

using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QuarnEngine;

public static class Dump
{
    public static string Of(object value)
    {
        var text = new StringBuilder();
        Append(text, value, 0);
        return text.ToString();
    }

    static void Append(StringBuilder text, object value, int depth)
    {
        if (ReferenceEquals(value, null))
        {
            text.Append("null");
            return;
        }
        if (depth > 0 && value is QuarnEngine.Object)
        {
            text.Append("#").Append(((QuarnEngine.Object)value).GetInstanceID()).Append(":").Append(value.GetType().Name);
            return;
        }
        if (value is char)
        {
            text.Append((int)(char)value);
            return;
        }
        if (value is AnimationCurve)
        {
            text.Append("Curve");
            Append(text, ((AnimationCurve)value).keys, depth + 1);
            return;
        }
        if (value is string)
        {
            text.Append('"').Append((string)value).Append('"');
            return;
        }
        if (value is float)
        {
            text.Append(((float)value).ToString("R", CultureInfo.InvariantCulture));
            return;
        }
        if (value is double)
        {
            text.Append(((double)value).ToString("R", CultureInfo.InvariantCulture));
            return;
        }
        Type type = value.GetType();
        if (type.IsPrimitive || type.IsEnum)
        {
            text.Append(Convert.ToString(value, CultureInfo.InvariantCulture));
            return;
        }
        if (value is IList)
        {
            var list = (IList)value;
            text.Append(type.IsArray ? "[" : "List[");
            for (int i = 0; i < list.Count; i++)
            {
                if (i != 0)
                    text.Append(",");
                Append(text, list[i], depth + 1);
            }
            text.Append("]");
            return;
        }
        if (depth > 40)
        {
            text.Append("...");
            return;
        }
        text.Append(type.Name).Append("{");
        bool first = true;
        for (Type level = type; level != null && level != typeof(object) && level != typeof(MonoBehaviour); level = level.BaseType)
        {
            foreach (FieldInfo field in level.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly))
            {
                if (!first)
                    text.Append(" ");
                first = false;
                text.Append(field.Name).Append("=");
                Append(text, field.GetValue(value), depth + 1);
            }
        }
        text.Append("}");
    }
}

public enum ByteEnum : byte { First = 1, Last = 250 }
public enum ShortEnum : short { Negative = -300, Positive = 3000 }
public enum IntEnum { Seven = 7, MinusNine = -9 }
public enum LongEnum : long { Five = 5, MinusSix = -6 }

[Serializable]
public class Inner
{
    public int value = 11;
    public string label = "inner";
}

[Serializable]
public class OtherInner
{
    public float weight = 0.5f;
}

public class NotSerializable
{
    public int hidden = 1;
}

public struct PlainStruct
{
    public int x;
}

[Serializable]
public struct SerializableStruct
{
    public int x;
}

// One field of every kind the serializer knows, then fields of kinds it skips.
public class AllKinds
{
    public bool flag = true;
    public byte small = 3;
    public int count = 42;
    public float ratio = 1.5f;
    public double precise = 2.25;
    public string title = "hello";
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Rect area;
    public Quaternion rotation;
    public Matrix4x4 matrix;
    public Color tint;
    public LayerMask mask;
    public IntEnum mode = IntEnum.Seven;
    public GameObject target;
    public Inner inner;
    public int[] numbers;
    public float[] floats;
    public byte[] bytes;
    public bool[] switches;
    public string[] names;
    public Vector3[] points;
    public Color[] colors;
    public LayerMask[] masks;
    public IntEnum[] modes;
    public GameObject[] targets;
    public Inner[] inners;
    public List<int> list;
    public List<Inner> innerList;
    public List<string> nameList;
    public AnimationCurve curve;

    public long wide;
    public uint unsignedValue;
    public short shortValue;
    public char letter;
    public sbyte signedByte;
    public double[] doubles;
    public List<double> doubleList;
    public long[] wides;
    public PlainStruct plain;
    public SerializableStruct serializableStruct;
    public object anything;
    public int[][] jagged;
    public List<List<int>> nested;
    public Dictionary<int, int> map;
    public AllKinds self;
    public NotSerializable notSerializable;
    public ICloneable someInterface;

    // Values that differ from every initializer and default.
    public void Scramble()
    {
        flag = false;
        small = 201;
        count = -123456;
        ratio = -0.25f;
        precise = 1e300;
        title = "héllo wörld";
        v2 = new Vector2 { x = 1, y = 2 };
        v3 = new Vector3(3, 4, 5);
        v4 = new Vector4 { x = 6, y = 7, z = 8, w = 9 };
        area = new Rect { x = 10, y = 11, width = 12, height = 13 };
        rotation = new Quaternion { x = 0.1f, y = 0.2f, z = 0.3f, w = 0.4f };
        matrix = new Matrix4x4 { m00 = 1, m10 = 2, m20 = 3, m30 = 4, m01 = 5, m11 = 6, m21 = 7, m31 = 8, m02 = 9, m12 = 10, m22 = 11, m32 = 12, m03 = 13, m13 = 14, m23 = 15, m33 = 16 };
        tint = new Color { r = 0.5f, g = 0.25f, b = 0.125f, a = 1 };
        mask.value = 0x7f000081;
        mode = IntEnum.MinusNine;
        inner = new Inner { value = 99, label = "nested" };
        numbers = new int[] { 1, -2, 3 };
        floats = new float[] { 0.5f, 1.5f };
        bytes = new byte[] { 1, 2, 255, 4, 5 };
        switches = new bool[] { true, false, true };
        names = new string[] { "a", null, "ccc" };
        points = new Vector3[] { new Vector3(1, 2, 3), new Vector3(-1, -2, -3) };
        colors = new Color[] { new Color { r = 1, g = 0, b = 0, a = 1 } };
        masks = new LayerMask[2];
        masks[1].value = 16;
        modes = new IntEnum[] { IntEnum.MinusNine, IntEnum.Seven };
        inners = new Inner[] { new Inner { value = 1, label = "one" }, null, new Inner { value = 3, label = "three" } };
        list = new List<int>(8) { 4, 5, 6 };
        innerList = new List<Inner> { new Inner { value = 7, label = "seven" } };
        nameList = new List<string> { "x", "yz" };
        curve = new AnimationCurve(new Keyframe(0, 1, 2, 3), new Keyframe(1.5f, -4, 0, 0));
        wide = 1234567890123;
        unsignedValue = 17;
        shortValue = -5;
        letter = 'q';
        signedByte = -3;
        doubles = new double[] { 1, 2 };
        doubleList = new List<double> { 3 };
        wides = new long[] { 9 };
        plain.x = 5;
        serializableStruct.x = 6;
        anything = "boxed";
        jagged = new int[][] { new int[] { 1 } };
        nested = new List<List<int>> { new List<int> { 2 } };
        map = new Dictionary<int, int> { { 1, 2 } };
        notSerializable = new NotSerializable { hidden = 2 };
    }

    public void SetTargets(GameObject one, GameObject two)
    {
        target = one;
        targets = new GameObject[] { two, null, one };
    }

    public void ResetSkipped()
    {
        var fresh = new AllKinds();
        wide = fresh.wide;
        unsignedValue = fresh.unsignedValue;
        shortValue = fresh.shortValue;
        letter = fresh.letter;
        signedByte = fresh.signedByte;
        doubles = fresh.doubles;
        doubleList = fresh.doubleList;
        wides = fresh.wides;
        plain = fresh.plain;
        serializableStruct = fresh.serializableStruct;
        anything = fresh.anything;
        jagged = fresh.jagged;
        nested = fresh.nested;
        map = fresh.map;
        self = fresh.self;
        notSerializable = fresh.notSerializable;
        someInterface = fresh.someInterface;
    }

    // The fields that the serializer skips, as Dump renders them.
    public string SkippedFields()
    {
        return Dump.Of(new object[] { wide, unsignedValue, shortValue, letter, signedByte, doubles, doubleList, wides, plain.x, serializableStruct.x, anything, jagged, nested, map, self, notSerializable, someInterface });
    }

    public string Describe()
    {
        return Dump.Of(this);
    }
}

public class Visibility
{
    public int a = 1;
    private int b = 2;
    [SerializeField] private int c = 3;
    protected int d = 4;
    internal int e = 5;
    protected internal int f = 6;
    public static int staticField = 7;
    [SerializeField] static int staticSerialized = 8;
    public const int constant = 9;
    public readonly int readOnly = 10;
    [SerializeField] readonly int readOnlySerialized = 11;
    [NonSerialized] public int notSerialized = 12;
    [SerializeField] [NonSerialized] int notSerializedSerialized = 13;

    public int Sum() { return a + b + c + d + e + f + staticField + staticSerialized + constant + readOnly + readOnlySerialized + notSerialized + notSerializedSerialized; }
}

[SerializePrivateVariables]
public class VisibilityAll
{
    public int a = 1;
    private int b = 2;
    [SerializeField] private int c = 3;
    protected int d = 4;
    internal int e = 5;
    public static int staticField = 7;
    public readonly int readOnly = 10;

    public int Sum() { return a + b + c + d + e + staticField + readOnly; }
}

public class PlainBase
{
    public int baseA;
    private int baseHidden;
    public int Hidden() { return baseHidden; }
}

[SerializePrivateVariables]
public class DerivedWithAttribute : PlainBase
{
    public int derivedA;
    private int derivedHidden;
    public int Hidden2() { return derivedHidden; }
}

[SerializePrivateVariables]
public class BaseWithAttribute
{
    private int baseHidden;
    public int Hidden() { return baseHidden; }
}

public class DerivedPlain : BaseWithAttribute
{
    public int derivedA;
    private int derivedHidden;
    public int Hidden2() { return derivedHidden; }
}

// Nested serializable classes, each holding the next: the walk stops below depth 16.
public class DepthRoot
{
    public Link1 next;
}

// The guards are not serialized, so a read that writes past an enum's own bytes shows in
// them.
public class EnumSizes
{
    public ByteEnum small = ByteEnum.First;
    [NonSerialized] public byte guardAfterSmall = 0x5A;
    [NonSerialized] public byte secondGuardAfterSmall = 0x5A;
    [NonSerialized] public byte thirdGuardAfterSmall = 0x5A;
    public ShortEnum medium = ShortEnum.Negative;
    [NonSerialized] public short guardAfterMedium = 0x5A5A;
    public IntEnum normal = IntEnum.Seven;
    public LongEnum large = LongEnum.MinusSix;
    [NonSerialized] public int guardAfterLarge = 0x5A5A5A5A;
    public ByteEnum[] smallArray;
    public ShortEnum[] mediumArray;
    public LongEnum[] largeArray;

    public void Scramble()
    {
        small = ByteEnum.Last;
        medium = ShortEnum.Positive;
        normal = IntEnum.MinusNine;
        large = LongEnum.Five;
        smallArray = new ByteEnum[] { ByteEnum.Last, ByteEnum.First, ByteEnum.Last };
        mediumArray = new ShortEnum[] { ShortEnum.Negative, ShortEnum.Positive };
        largeArray = new LongEnum[] { LongEnum.MinusSix, LongEnum.Five };
    }

    public string Describe() { return Dump.Of(this); }
}

// Three versions of one script's fields, for reading older data by name.
public class VersionOne
{
    public int kept = 1;
    public float retyped = 2.5f;
    public string removed = "gone";
    public int[] numbers = { 1, 2 };
    public Inner inner = new Inner { value = 5, label = "v1" };
}

public class VersionTwo
{
    public int kept = -1;
    public int retyped = -1;
    public string added = "initial";
    public int addedNumber = 77;
    public int[] numbers;
    public string nullText;
    public float[] nullArray;
    public Inner inner;
    public OtherInner renamedClass;
    public List<int> list = new List<int>(4) { 8, 9 };

    public string Describe() { return Dump.Of(this); }
    public int ListCapacity() { return list.Capacity; }
}

// The nested class is stored under another name in VersionTwo's "renamedClass".
public class VersionTwoSource
{
    public Inner renamedClass = new Inner { value = 123, label = "other" };
}

public class Containers
{
    public List<int> list;
    public int[] numbers;
    public Inner[] inners;
    public Inner inner;
    public string text;

    public int ListCapacity() { return list == null ? -1 : list.Capacity; }
    public string Describe() { return Dump.Of(this); }
}

// References to script components, declared with narrower and wider classes.
public class References
{
    public OtherScript other;
    public MonoBehaviour any;
    public Component component;
    public OtherScript[] others;
    public List<OtherScript> otherList;

    public string Describe() { return Dump.Of(this); }
}

// The layout of ReferenceSource with the narrower classes of References.
public class ReferencesCompact
{
    public OtherScript other;
    public OtherScript[] others;

    public string Describe() { return Dump.Of(this); }
}

// Stores its references under the names that References reads, with a wider class.
public class ReferenceSource
{
    public MonoBehaviour other;
    public MonoBehaviour[] others;
}

public class OtherScript : MonoBehaviour
{
    public int x = 1;
}

public class ThirdScript : MonoBehaviour
{
}

public class ThrowingInnerHolder
{
    public ThrowingInner inner;
    public ThrowingInner[] inners;
}

[Serializable]
public class ThrowingInner
{
    public int value = 3;
    public ThrowingInner()
    {
        throw new InvalidOperationException("constructor refuses");
    }
}

// Behaviour scripts whose data names them.
public class FieldBehaviour : MonoBehaviour
{
    public int number = 5;
    public string text = "behaviour";
    public OtherScript partner;

    public string Describe() { return Dump.Of(this); }
}

[Serializable]
public class Link1
{
    public int level = 1;
    public Link2 next;
}

[Serializable]
public class Link2
{
    public int level = 2;
    public Link3 next;
}

[Serializable]
public class Link3
{
    public int level = 3;
    public Link4 next;
}

[Serializable]
public class Link4
{
    public int level = 4;
    public Link5 next;
}

[Serializable]
public class Link5
{
    public int level = 5;
    public Link6 next;
}

[Serializable]
public class Link6
{
    public int level = 6;
    public Link7 next;
}

[Serializable]
public class Link7
{
    public int level = 7;
    public Link8 next;
}

[Serializable]
public class Link8
{
    public int level = 8;
    public Link9 next;
}

[Serializable]
public class Link9
{
    public int level = 9;
    public Link10 next;
}

[Serializable]
public class Link10
{
    public int level = 10;
    public Link11 next;
}

[Serializable]
public class Link11
{
    public int level = 11;
    public Link12 next;
}

[Serializable]
public class Link12
{
    public int level = 12;
    public Link13 next;
}

[Serializable]
public class Link13
{
    public int level = 13;
    public Link14 next;
}

[Serializable]
public class Link14
{
    public int level = 14;
    public Link15 next;
}

[Serializable]
public class Link15
{
    public int level = 15;
    public Link16 next;
}

[Serializable]
public class Link16
{
    public int level = 16;
    public Link17 next;
}

[Serializable]
public class Link17
{
    public int level = 17;
}
