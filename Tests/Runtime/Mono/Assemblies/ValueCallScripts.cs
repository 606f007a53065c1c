using System;
using System.Collections.Generic;
using System.Globalization;
using System.Linq.Expressions;
using System.Reflection;
using System.Reflection.Emit;
using System.Runtime.CompilerServices;
using QuarnEngine;
using Object = QuarnEngine.Object;
using Random = QuarnEngine.Random;

namespace ValueCallScripts
{
    // Internal calls that the tests register themselves, in the form the engine's calls
    // take when values cross as structs: every struct by reference. Each hands back the
    // value it was given, so a value that arrives damaged on one road shows in the result.
    public static class Echo
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EchoMask(ref LayerMask value, out LayerMask result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EchoVector2(ref Vector2 value, out Vector2 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EchoVector3(ref Vector3 value, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EchoQuaternion(ref Quaternion value, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EchoMatrix(ref Matrix4x4 value, out Matrix4x4 result);

        delegate void EchoCall<T>(ref T value, out T result);

        // "" when the direct call, MethodInfo.Invoke and a delegate made from the method all
        // give back the value; otherwise what each road gave.
        static string Roads<T>(EchoCall<T> direct, string method, T value)
        {
            T directResult;
            direct(ref value, out directResult);
            MethodInfo info = typeof(Echo).GetMethod(method);
            object[] arguments = new object[] { value, null };
            info.Invoke(null, arguments);
            EchoCall<T> made = (EchoCall<T>)Delegate.CreateDelegate(typeof(EchoCall<T>), info);
            T delegated;
            made(ref value, out delegated);
            string expected = RoadTable.Describe(value);
            string[] results = { RoadTable.Describe(directResult), RoadTable.Describe(arguments[1]), RoadTable.Describe(delegated) };
            foreach (string result in results)
            {
                if (result != expected)
                    return expected + " came back as " + string.Join(" | ", results);
            }
            return "";
        }

        public static string MaskRoads() { LayerMask mask = new LayerMask(); mask.value = 0x5a; return Roads<LayerMask>(EchoMask, "EchoMask", mask); }
        public static string Vector2Roads() { return Roads<Vector2>(EchoVector2, "EchoVector2", new Vector2(1.5f, -2.25f)); }
        public static string Vector3Roads() { return Roads<Vector3>(EchoVector3, "EchoVector3", new Vector3(1.5f, 0.875f, 0.125f)); }
        public static string QuaternionRoads() { return Roads<Quaternion>(EchoQuaternion, "EchoQuaternion", new Quaternion(0.5f, -0.5f, 0.25f, 0.75f)); }
        public static string MatrixRoads() { return Roads<Matrix4x4>(EchoMatrix, "EchoMatrix", RoadTable.SampleMatrix(1)); }
    }

    // Calls one engine member on every road a script has to it, each on a live object of its
    // own made the same way, and compares what the roads give: the result, the "out"
    // values, an exception, and the object's (or the class's) value-type properties after.
    public static class RoadTable
    {
        const BindingFlags Members = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
        const string ShaderText = "Shader \"Tests/Values\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) " +
                                  "_MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }";

        delegate object Road(MethodInfo method, object target, object[] arguments);

        static readonly Dictionary<MethodInfo, Func<object, object[], object>> s_Direct =
            new Dictionary<MethodInfo, Func<object, object[], object>>();

        // "" when every road agrees, else what each gave.
        public static string Compare(string className, string methodName, bool isStatic)
        {
            Type type = typeof(Object).Assembly.GetType("QuarnEngine." + className);
            if (type == null)
                return "no class " + className;
            MethodInfo method = FindScriptMember(type, methodName, isStatic);
            if (method == null)
                return "no script member for " + className + "." + methodName;

            object[] arguments = Samples(method.GetParameters());
            List<string> names = new List<string> { "direct", "MethodInfo.Invoke", "delegate" };
            List<Road> roads = new List<Road> { Direct, Invoke, Delegated };
            if (method.IsSpecialName)
            {
                names.Add("PropertyInfo");
                roads.Add(Property);
            }
            string[] outcomes = new string[roads.Count];
            for (int i = 0; i < roads.Count; ++i)
                outcomes[i] = Run(type, method, isStatic, arguments, roads[i]);
            string differences = "";
            for (int i = 1; i < roads.Count; ++i)
            {
                if (outcomes[i] != outcomes[0])
                    differences += names[i] + " gave " + outcomes[i] + "; ";
            }
            return differences.Length == 0 ? "" : differences + "direct gave " + outcomes[0];
        }

        // The member scripts call: the generated member (public, or internal for an
        // "Internal_" call) that wraps the registered by-reference form, or else the internal
        // call itself; hand-written overloads of the same name are passed over.
        public static MethodInfo FindScriptMember(Type type, string name, bool isStatic)
        {
            MethodInfo wrapper = null;
            MethodInfo internalCall = null;
            foreach (MethodInfo method in type.GetMethods(Members | (isStatic ? BindingFlags.Static : BindingFlags.Instance)))
            {
                if (method.Name != name || method.IsPrivate)
                    continue;
                MethodImplAttributes flags = method.GetMethodImplementationFlags();
                if ((flags & MethodImplAttributes.AggressiveInlining) != 0)
                    wrapper = wrapper == null ? method : Ambiguous;
                else if ((flags & MethodImplAttributes.InternalCall) != 0)
                    internalCall = internalCall == null ? method : Ambiguous;
            }
            MethodInfo found = wrapper ?? internalCall;
            return found == Ambiguous ? null : found;
        }

        static readonly MethodInfo Ambiguous = typeof(RoadTable).GetMethod("Compare");

        static string Run(Type type, MethodInfo method, bool isStatic, object[] samples, Road road)
        {
            Random.seed = 12345;
            object target = isStatic ? null : Live(type);
            object[] arguments = (object[])samples.Clone();
            string outcome;
            try
            {
                outcome = Describe(road(method, target, arguments));
                foreach (ParameterInfo parameter in method.GetParameters())
                {
                    if (parameter.ParameterType.IsByRef)
                        outcome += " out " + Describe(arguments[parameter.Position]);
                }
            }
            catch (Exception e)
            {
                Exception inner = e is TargetInvocationException && e.InnerException != null ? e.InnerException : e;
                outcome = "threw " + inner.GetType().Name + " " + inner.Message;
            }
            outcome += " then " + State(isStatic ? type : target.GetType(), target);
            // Gone before the next road makes its own, so that no road meets another's object.
            Release(target);
            return outcome;
        }

        // Destroys an object that Live made (with its game object).
        public static void Release(object target)
        {
            if (target is TerrainRenderer)
                ((TerrainRenderer)target).Dispose();
            else if (target is DetailRenderer)
                ((DetailRenderer)target).Dispose();
            else if (target is TreeRenderer)
                ((TreeRenderer)target).Cleanup();
            else if (target is Component)
                Object.DestroyImmediate(((Component)target).gameObject);
            else if (target is Object)
                Object.DestroyImmediate((Object)target);
        }

        static object Direct(MethodInfo method, object target, object[] arguments)
        {
            Func<object, object[], object> call;
            if (!s_Direct.TryGetValue(method, out call))
            {
                call = MakeDirectCall(method);
                s_Direct.Add(method, call);
            }
            return call(target, arguments);
        }

        static object Invoke(MethodInfo method, object target, object[] arguments)
        {
            return method.Invoke(target, arguments);
        }

        static object Delegated(MethodInfo method, object target, object[] arguments)
        {
            List<Type> types = new List<Type>();
            foreach (ParameterInfo parameter in method.GetParameters())
                types.Add(parameter.ParameterType);
            types.Add(method.ReturnType);
            Type delegateType = Expression.GetDelegateType(types.ToArray());
            Delegate made = method.IsStatic ? Delegate.CreateDelegate(delegateType, method)
                                            : Delegate.CreateDelegate(delegateType, target, method);
            return made.DynamicInvoke(arguments);
        }

        static object Property(MethodInfo method, object target, object[] arguments)
        {
            PropertyInfo property = method.DeclaringType.GetProperty(method.Name.Substring(4),
                Members | BindingFlags.Static | BindingFlags.Instance);
            if (method.Name.StartsWith("get_"))
                return property.GetValue(target, null);
            property.SetValue(target, arguments[0], null);
            return null;
        }

        // A compiled call of the method, as a script's own call site is compiled: the
        // arguments come unboxed from the array, "ref" and "out" ones through locals that
        // are written back to it.
        static Func<object, object[], object> MakeDirectCall(MethodInfo method)
        {
            ParameterInfo[] parameters = method.GetParameters();
            DynamicMethod call = new DynamicMethod("Direct_" + method.Name, typeof(object),
                new Type[] { typeof(object), typeof(object[]) }, typeof(RoadTable).Module, true);
            ILGenerator il = call.GetILGenerator();
            LocalBuilder[] locals = new LocalBuilder[parameters.Length];
            if (!method.IsStatic)
            {
                il.Emit(OpCodes.Ldarg_0);
                il.Emit(OpCodes.Castclass, method.DeclaringType);
            }
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type parameterType = parameters[i].ParameterType;
                Type valueType = parameterType.IsByRef ? parameterType.GetElementType() : parameterType;
                il.Emit(OpCodes.Ldarg_1);
                il.Emit(OpCodes.Ldc_I4, i);
                il.Emit(OpCodes.Ldelem_Ref);
                if (valueType.IsValueType && parameters[i].IsOut)
                {
                    il.Emit(OpCodes.Pop);
                    locals[i] = il.DeclareLocal(valueType);
                    il.Emit(OpCodes.Ldloca, locals[i]);
                    continue;
                }
                il.Emit(OpCodes.Unbox_Any, valueType);
                if (parameterType.IsByRef)
                {
                    locals[i] = il.DeclareLocal(valueType);
                    il.Emit(OpCodes.Stloc, locals[i]);
                    il.Emit(OpCodes.Ldloca, locals[i]);
                }
            }
            il.Emit(method.IsStatic ? OpCodes.Call : OpCodes.Callvirt, method);
            if (method.ReturnType == typeof(void))
                il.Emit(OpCodes.Ldnull);
            else if (method.ReturnType.IsValueType)
                il.Emit(OpCodes.Box, method.ReturnType);
            for (int i = 0; i < parameters.Length; ++i)
            {
                if (locals[i] == null)
                    continue;
                il.Emit(OpCodes.Ldarg_1);
                il.Emit(OpCodes.Ldc_I4, i);
                il.Emit(OpCodes.Ldloc, locals[i]);
                if (locals[i].LocalType.IsValueType)
                    il.Emit(OpCodes.Box, locals[i].LocalType);
                il.Emit(OpCodes.Stelem_Ref);
            }
            il.Emit(OpCodes.Ret);
            return (Func<object, object[], object>)call.CreateDelegate(typeof(Func<object, object[], object>));
        }

        // A fresh object of the class, alike each time it is made.
        public static object Live(Type type)
        {
            if (type == typeof(AnimationCurve))
                return new AnimationCurve(new Keyframe(0, 1, 0, 0), new Keyframe(1, 2, 0, 0));
            if (type == typeof(MaterialPropertyBlock))
                return new MaterialPropertyBlock();
            if (type == typeof(Mesh))
                return new Mesh();
            if (type == typeof(Texture2D))
                return new Texture2D(4, 4);
            if (type == typeof(Cubemap))
                return new Cubemap(4, TextureFormat.ARGB32, false);
            if (type == typeof(RenderTexture))
                return new RenderTexture(4, 4, 0);
            if (type == typeof(PhysicMaterial))
                return new PhysicMaterial("Live");
            if (type == typeof(GUIStyle))
                return new GUIStyle();
            if (type == typeof(Material))
                return new Material(ShaderText);
            if (type == typeof(Shader))
                return new Material(ShaderText).shader;
            if (type == typeof(TerrainData))
                return new TerrainData();
            if (type == typeof(TerrainRenderer))
                return new TerrainRenderer(new TerrainData(), Vector3.zero);
            if (type == typeof(DetailRenderer))
                return new DetailRenderer(new TerrainData(), Vector3.zero);
            if (type == typeof(TreeRenderer))
                return new TreeRenderer(new TerrainData(), Vector3.zero);
            GameObject gameObject = new GameObject("Live");
            // Abstract component classes are reached through a concrete one.
            string component = type == typeof(Collider) ? "BoxCollider"
                             : type == typeof(Joint) ? "HingeJoint"
                             : type == typeof(Renderer) ? "MeshRenderer"
                             : type == typeof(ParticleEmitter) ? "EllipsoidParticleEmitter"
                             : type == typeof(GUIElement) ? "GUITexture"
                             : type.Name;
            if (type == typeof(Transform))
                return gameObject.transform;
            Component added = gameObject.AddComponent(component);
            if (added == null)
                Object.DestroyImmediate(gameObject);
            return added;
        }

        // The value-type and string properties of the class (of the object, or the static
        // ones), each read through a compiled call.
        static string State(Type type, object target)
        {
            if (type == typeof(Random))
                return "";
            string state = "";
            BindingFlags flags = BindingFlags.Public | (target == null ? BindingFlags.Static : BindingFlags.Instance);
            for (Type level = type; level != null && level.Assembly == typeof(Object).Assembly; level = level.BaseType)
            {
                foreach (PropertyInfo property in level.GetProperties(flags | BindingFlags.DeclaredOnly))
                {
                    MethodInfo getter = property.GetGetMethod();
                    if (getter == null || getter.GetParameters().Length != 0 ||
                        !(property.PropertyType.IsValueType || property.PropertyType == typeof(string)))
                        continue;
                    string value;
                    try
                    {
                        value = Describe(Direct(getter, target, new object[0]));
                    }
                    catch (Exception e)
                    {
                        value = "threw " + e.GetType().Name;
                    }
                    state += property.Name + "=" + value + " ";
                }
            }
            return state;
        }

        static object[] Samples(ParameterInfo[] parameters)
        {
            object[] values = new object[parameters.Length];
            foreach (ParameterInfo parameter in parameters)
            {
                Type type = parameter.ParameterType.IsByRef ? parameter.ParameterType.GetElementType() : parameter.ParameterType;
                values[parameter.Position] = parameter.IsOut ? null : Sample(type, parameter.Position + 1);
            }
            return values;
        }

        // A value of the type that differs from its default in every field and from the
        // values of the other parameters.
        static object Sample(Type type, int seed)
        {
            float s = seed;
            if (type == typeof(float)) return 0.25f * s;
            if (type == typeof(double)) return 0.5 * s;
            if (type == typeof(int)) return seed;
            if (type == typeof(bool)) return true;
            if (type == typeof(byte)) return (byte)seed;
            if (type == typeof(string)) return "_Color";
            if (type.IsEnum) return Enum.GetValues(type).GetValue(Math.Min(seed, Enum.GetValues(type).Length - 1));
            if (type == typeof(Vector2)) return new Vector2(0.5f * s, -0.25f * s);
            if (type == typeof(Vector3)) return new Vector3(1.5f * s, 0.875f, 0.125f * s);
            if (type == typeof(Vector4)) return new Vector4(0.5f * s, 0.25f, -0.75f, 1.25f * s);
            if (type == typeof(Quaternion)) return new Quaternion(0.5f, -0.5f, 0.5f, 0.5f);
            if (type == typeof(Color)) return new Color(0.25f, 0.5f * s / (s + 1), 0.75f, 0.875f);
            if (type == typeof(Rect)) return new Rect(0.125f * s, 0.25f, 0.5f, 0.625f);
            if (type == typeof(Bounds)) return new Bounds(new Vector3(s, 2, 3), new Vector3(4, 5, 6 * s));
            if (type == typeof(Matrix4x4)) return SampleMatrix(seed);
            if (type == typeof(Ray)) return new Ray(new Vector3(s, 2, -10), new Vector3(0, 0, 1));
            if (type == typeof(Plane)) return new Plane(new Vector3(0, 1, 0), 0.5f * s);
            if (type == typeof(LayerMask)) { LayerMask mask = new LayerMask(); mask.value = 0x5a + seed; return mask; }
            if (type == typeof(Keyframe)) return new Keyframe(0.5f * s, 0.25f * s, 0.125f, -0.125f);
            if (type.IsValueType)
            {
                // Records of plain fields: each field a sample of its own type.
                object value = Activator.CreateInstance(type);
                int field = seed;
                foreach (FieldInfo info in type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
                {
                    if (info.FieldType.IsValueType)
                        info.SetValue(value, Sample(info.FieldType, ++field));
                }
                return value;
            }
            return null;
        }

        public static Matrix4x4 SampleMatrix(int seed)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 2; m.m22 = 3; m.m33 = 1; m.m03 = 5 * seed; m.m13 = 6; m.m23 = 7; m.m01 = 0.5f;
            return m;
        }

        // A value's text with every field, floats to the bit; engine objects by class, as
        // each road makes its own.
        public static string Describe(object value)
        {
            if (value == null)
                return "null";
            if (value is float)
                return ((float)value).ToString("R", CultureInfo.InvariantCulture);
            if (value is Object)
                return "<" + value.GetType().Name + ">";
            if (value is Array)
            {
                string items = "";
                foreach (object item in (Array)value)
                    items += Describe(item) + ",";
                return "[" + items + "]";
            }
            Type type = value.GetType();
            if (type.IsValueType && !type.IsPrimitive && !type.IsEnum)
            {
                string fields = "";
                foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
                    fields += Describe(field.GetValue(value)) + ",";
                return "(" + fields + ")";
            }
            return Convert.ToString(value, CultureInfo.InvariantCulture);
        }
    }
}
