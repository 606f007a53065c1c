using System;
using System.Collections.Generic;
using System.Reflection;
using QuarnEngine;
using ValueCallScripts;
using Object = QuarnEngine.Object;

namespace ValueCallFuzz
{
    // Calls one engine member that takes or returns value types through reflection, with
    // arguments made from the fuzzer's bytes: floats of any bit pattern (NaN, infinities,
    // denormals), any ints and enum values, short strings, arrays, and null or live objects.
    public static class FuzzValueCalls
    {
        public static void Call(string className, string methodName, bool isStatic, byte[] data)
        {
            Type type = typeof(Object).Assembly.GetType("QuarnEngine." + className);
            MethodInfo method = type == null ? null : RoadTable.FindScriptMember(type, methodName, isStatic);
            if (method == null)
                return;
            Bytes bytes = new Bytes(data);
            List<object> made = new List<object>();
            try
            {
                object target = isStatic ? null : Made(made, RoadTable.Live(type));
                ParameterInfo[] parameters = method.GetParameters();
                object[] arguments = new object[parameters.Length];
                foreach (ParameterInfo parameter in parameters)
                {
                    Type parameterType = parameter.ParameterType.IsByRef ? parameter.ParameterType.GetElementType()
                                                                         : parameter.ParameterType;
                    arguments[parameter.Position] = parameter.IsOut ? null : bytes.Value(parameterType, made, 0);
                }
                // Property accessors also go through PropertyInfo, as serializers and tweens do.
                if (method.IsSpecialName && (bytes.Next() & 1) != 0)
                {
                    PropertyInfo property = type.GetProperty(method.Name.Substring(4),
                        BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance);
                    if (method.Name.StartsWith("get_"))
                        property.GetValue(target, null);
                    else
                        property.SetValue(target, arguments[0], null);
                }
                else
                {
                    method.Invoke(target, arguments);
                }
            }
            catch (Exception)
            {
                // Exceptions the engine raises into scripts are answers, not faults.
            }
            finally
            {
                foreach (object one in made)
                    RoadTable.Release(one);
            }
        }

        static object Made(List<object> made, object value)
        {
            if (value != null)
                made.Add(value);
            return value;
        }

        // The fuzzer's bytes read in order; zeros once they run out.
        sealed class Bytes
        {
            readonly byte[] m_Data;
            int m_Position;

            public Bytes(byte[] data)
            {
                m_Data = data;
            }

            public byte Next()
            {
                return m_Position < m_Data.Length ? m_Data[m_Position++] : (byte)0;
            }

            int Int()
            {
                return Next() | (Next() << 8) | (Next() << 16) | (Next() << 24);
            }

            float Float()
            {
                return BitConverter.ToSingle(BitConverter.GetBytes(Int()), 0);
            }

            public object Value(Type type, List<object> made, int depth)
            {
                if (type == typeof(float)) return Float();
                if (type == typeof(double)) return (double)Float();
                if (type == typeof(int)) return Int();
                if (type == typeof(bool)) return (Next() & 1) != 0;
                if (type == typeof(byte)) return Next();
                if (type == typeof(string))
                {
                    char[] text = new char[Next() % 24];
                    for (int i = 0; i < text.Length; ++i)
                        text[i] = (char)(Next() | (Next() % 2 == 0 ? 0 : Next() << 8));
                    return new string(text);
                }
                if (type.IsEnum)
                    return Enum.ToObject(type, Int());
                if (type.IsArray)
                {
                    if (Next() % 4 == 0)
                        return null;
                    Array array = Array.CreateInstance(type.GetElementType(), Next() % 8);
                    for (int i = 0; i < array.Length; ++i)
                        array.SetValue(Value(type.GetElementType(), made, depth + 1), i);
                    return array;
                }
                if (type.IsValueType)
                {
                    object value = Activator.CreateInstance(type);
                    foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
                        field.SetValue(value, Value(field.FieldType, made, depth + 1));
                    return value;
                }
                // An engine object of the parameter's class, or null.
                if (depth < 2 && typeof(Object).IsAssignableFrom(type) && !type.IsAbstract && type != typeof(Object) &&
                    type != typeof(GameObject) && (Next() & 1) != 0)
                {
                    try
                    {
                        return Made(made, RoadTable.Live(type));
                    }
                    catch (Exception)
                    {
                        return null;
                    }
                }
                return null;
            }
        }
    }
}
