// The script classes whose fields the script field fuzzer reads from mutated data: one
// with a field of every kind the serializer knows, and an older layout of it whose
// stored trees make the converting reader match, convert and skip fields.

#pragma warning disable 0649

using System;
using System.Collections.Generic;
using QuarnEngine;

public enum FuzzSmallEnum : byte { A = 1, B = 200 }
public enum FuzzLargeEnum : long { A = -1, B = 5 }

[Serializable]
public class FuzzInner
{
    public int value = 1;
    public string label = "inner";
    public FuzzLeaf leaf;
    public List<FuzzLeaf> leaves;
}

[Serializable]
public class FuzzLeaf
{
    public float weight = 2;
    public byte[] bytes;
}

public class FuzzFields
{
    public bool flag;
    public byte small;
    public int count;
    public float ratio;
    public double precise;
    public string title;
    public Vector2 v2;
    public Vector3 v3;
    public Vector4 v4;
    public Rect area;
    public Quaternion rotation;
    public Matrix4x4 matrix;
    public Color tint;
    public LayerMask mask;
    public FuzzSmallEnum smallEnum;
    public FuzzLargeEnum largeEnum;
    public GameObject target;
    public FuzzInner inner;
    public AnimationCurve curve;
    public int[] numbers;
    public float[] floats;
    public byte[] bytes;
    public bool[] switches;
    public string[] names;
    public Vector3[] points;
    public Matrix4x4[] matrices;
    public FuzzSmallEnum[] smallEnums;
    public FuzzLargeEnum[] largeEnums;
    public GameObject[] targets;
    public FuzzInner[] inners;
    public List<int> list;
    public List<FuzzInner> innerList;
    public List<string> nameList;

    public void Fill()
    {
        flag = true;
        small = 7;
        count = -3;
        ratio = 0.5f;
        precise = 1.25;
        title = "title";
        v3 = new Vector3(1, 2, 3);
        mask.value = 5;
        smallEnum = FuzzSmallEnum.B;
        largeEnum = FuzzLargeEnum.A;
        inner = new FuzzInner { leaf = new FuzzLeaf { bytes = new byte[] { 1, 2, 3 } }, leaves = new List<FuzzLeaf> { new FuzzLeaf() } };
        curve = new AnimationCurve(new Keyframe(0, 1, 0, 0), new Keyframe(1, 2, 0, 0));
        numbers = new int[] { 1, 2, 3 };
        floats = new float[] { 4 };
        bytes = new byte[] { 5, 6 };
        switches = new bool[] { true };
        names = new string[] { "a", "bc" };
        points = new Vector3[] { new Vector3(4, 5, 6) };
        matrices = new Matrix4x4[1];
        smallEnums = new FuzzSmallEnum[] { FuzzSmallEnum.A };
        largeEnums = new FuzzLargeEnum[] { FuzzLargeEnum.B };
        inners = new FuzzInner[] { new FuzzInner(), new FuzzInner { value = 9 } };
        list = new List<int> { 7, 8 };
        innerList = new List<FuzzInner> { new FuzzInner() };
        nameList = new List<string> { "x" };
    }
}

// An older layout: fields removed, retyped and reordered.
public class FuzzFieldsOld
{
    public float count = 3;
    public string flag = "text";
    public int[] inners = { 1 };
    public FuzzLeaf inner = new FuzzLeaf();
    public double[] numbers = { 2 };
    public string title = "old";
}
