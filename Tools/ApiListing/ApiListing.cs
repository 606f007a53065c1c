// api-listing: writes what an assembly offers its users, every public type with its public
// and protected members, as plain text: one line a type and below it one line a member,
// in C# declaration form, so that a game maker can read the script API without a
// disassembler. Types are in order of their full names; a type's members go fields,
// constructors, properties, events, methods, operators, each in name order, and an enum
// lists its values in value order.
//
// Usage: mono api-listing.exe <assembly> <listing>
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;

static class ApiListing
{
    const BindingFlags kDeclared = BindingFlags.DeclaredOnly | BindingFlags.Public | BindingFlags.NonPublic |
                                   BindingFlags.Instance | BindingFlags.Static;

    static readonly Dictionary<Type, string> s_Keywords = new Dictionary<Type, string>
    {
        { typeof(void), "void" }, { typeof(bool), "bool" }, { typeof(byte), "byte" }, { typeof(sbyte), "sbyte" },
        { typeof(char), "char" }, { typeof(short), "short" }, { typeof(ushort), "ushort" }, { typeof(int), "int" },
        { typeof(uint), "uint" }, { typeof(long), "long" }, { typeof(ulong), "ulong" }, { typeof(float), "float" },
        { typeof(double), "double" }, { typeof(decimal), "decimal" }, { typeof(string), "string" },
        { typeof(object), "object" },
    };

    static readonly Dictionary<string, string> s_Operators = new Dictionary<string, string>
    {
        { "op_Addition", "+" }, { "op_Subtraction", "-" }, { "op_Multiply", "*" }, { "op_Division", "/" },
        { "op_Modulus", "%" }, { "op_UnaryNegation", "-" }, { "op_UnaryPlus", "+" }, { "op_LogicalNot", "!" },
        { "op_OnesComplement", "~" }, { "op_Increment", "++" }, { "op_Decrement", "--" }, { "op_True", "true" },
        { "op_False", "false" }, { "op_Equality", "==" }, { "op_Inequality", "!=" }, { "op_LessThan", "<" },
        { "op_GreaterThan", ">" }, { "op_LessThanOrEqual", "<=" }, { "op_GreaterThanOrEqual", ">=" },
        { "op_BitwiseAnd", "&" }, { "op_BitwiseOr", "|" }, { "op_ExclusiveOr", "^" }, { "op_LeftShift", "<<" },
        { "op_RightShift", ">>" },
    };

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: api-listing <assembly> <listing>");
            return 2;
        }
        try
        {
            Assembly assembly = Assembly.LoadFrom(args[0]);
            string listing = Listing(assembly);
            // Written beside the target and moved over it, so that a failed run leaves no
            // half listing that the build would take as up to date.
            string partial = args[1] + ".partial";
            File.WriteAllText(partial, listing, new UTF8Encoding(false));
            if (File.Exists(args[1]))
                File.Delete(args[1]);
            File.Move(partial, args[1]);
            return 0;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine("api-listing: cannot list " + args[0] + ": " + e.Message);
            return 1;
        }
    }

    static string Listing(Assembly assembly)
    {
        StringBuilder text = new StringBuilder();
        text.Append("// The public types of ").Append(Path.GetFileName(assembly.Location))
            .Append(" and their public and protected members.\n");
        Type[] types = assembly.GetExportedTypes();
        Array.Sort(types, (a, b) => string.CompareOrdinal(FullName(a), FullName(b)));
        foreach (Type type in types)
        {
            text.Append('\n').Append(TypeLine(type)).Append('\n');
            foreach (string line in MemberLines(type))
                text.Append("    ").Append(line).Append('\n');
        }
        return text.ToString();
    }

    static string FullName(Type type)
    {
        return type.FullName.Replace('+', '.');
    }

    static string TypeLine(Type type)
    {
        string name = FullName(type);
        if (type.IsEnum)
            return "public enum " + name;
        if (typeof(Delegate).IsAssignableFrom(type) && type != typeof(Delegate) && type != typeof(MulticastDelegate))
        {
            MethodInfo invoke = type.GetMethod("Invoke");
            return "public delegate " + TypeName(invoke.ReturnType) + " " + name + Parameters(invoke.GetParameters());
        }

        string kind;
        if (type.IsInterface)
            kind = "interface";
        else if (type.IsValueType)
            kind = "struct";
        else if (type.IsAbstract && type.IsSealed)
            kind = "static class";
        else if (type.IsAbstract)
            kind = "abstract class";
        else if (type.IsSealed)
            kind = "sealed class";
        else
            kind = "class";

        List<string> bases = new List<string>();
        if (!type.IsValueType && !type.IsInterface && type.BaseType != null && type.BaseType != typeof(object))
            bases.Add(TypeName(type.BaseType));
        Type[] inherited = type.BaseType != null ? type.BaseType.GetInterfaces() : new Type[0];
        foreach (Type implemented in type.GetInterfaces().OrderBy(t => TypeName(t), StringComparer.Ordinal))
        {
            if (implemented.IsVisible && Array.IndexOf(inherited, implemented) < 0)
                bases.Add(TypeName(implemented));
        }
        string line = "public " + kind + " " + name;
        return bases.Count == 0 ? line : line + " : " + string.Join(", ", bases);
    }

    // The lines of the type's own visible members, in listing order.
    static IEnumerable<string> MemberLines(Type type)
    {
        if (type.IsEnum)
            return EnumLines(type);
        if (typeof(Delegate).IsAssignableFrom(type))
            return new string[0];

        List<KeyValuePair<string, string>>[] groups = new List<KeyValuePair<string, string>>[6];
        for (int i = 0; i < groups.Length; i++)
            groups[i] = new List<KeyValuePair<string, string>>();

        foreach (FieldInfo field in type.GetFields(kDeclared))
        {
            if (Visible(field.IsPublic, field.IsFamily, field.IsFamilyOrAssembly) && !field.IsSpecialName)
                groups[0].Add(Entry(field.Name, FieldLine(field)));
        }
        foreach (ConstructorInfo constructor in type.GetConstructors(kDeclared))
        {
            if (!constructor.IsStatic && Visible(constructor))
            {
                string parameters = Parameters(constructor.GetParameters());
                groups[1].Add(Entry(parameters, Access(constructor) + OwnName(type).Split('<')[0] + parameters));
            }
        }
        foreach (PropertyInfo property in type.GetProperties(kDeclared))
        {
            string line = PropertyLine(type, property);
            if (line != null)
                groups[2].Add(Entry(property.Name, line));
        }
        foreach (EventInfo e in type.GetEvents(kDeclared))
        {
            MethodInfo add = e.GetAddMethod(true);
            if (add != null && Visible(add))
                groups[3].Add(Entry(e.Name, Access(add) + Modifiers(type, add) + "event " + TypeName(e.EventHandlerType) + " " + e.Name));
        }
        foreach (MethodInfo method in type.GetMethods(kDeclared))
        {
            if (!Visible(method))
                continue;
            // Overloads in the order of their parameter lists.
            string parameters = Parameters(method.GetParameters());
            string key = method.Name + " " + parameters;
            string symbol;
            if (s_Operators.TryGetValue(method.Name, out symbol))
                groups[5].Add(Entry(key, "public static " + TypeName(method.ReturnType) + " operator " + symbol + parameters));
            else if (method.Name == "op_Implicit" || method.Name == "op_Explicit")
                groups[5].Add(Entry(key, "public static " + (method.Name == "op_Implicit" ? "implicit" : "explicit") +
                                         " operator " + TypeName(method.ReturnType) + parameters));
            else if (!method.IsSpecialName)
                groups[4].Add(Entry(key, MethodLine(type, method)));
        }

        List<string> lines = new List<string>();
        foreach (List<KeyValuePair<string, string>> group in groups)
        {
            group.Sort((a, b) =>
            {
                int byName = string.CompareOrdinal(a.Key, b.Key);
                return byName != 0 ? byName : string.CompareOrdinal(a.Value, b.Value);
            });
            lines.AddRange(group.Select(entry => entry.Value));
        }
        return lines;
    }

    static KeyValuePair<string, string> Entry(string name, string line)
    {
        return new KeyValuePair<string, string>(name, line);
    }

    static IEnumerable<string> EnumLines(Type type)
    {
        Type underlying = Enum.GetUnderlyingType(type);
        return type.GetFields(BindingFlags.Public | BindingFlags.Static)
            .Select(field => new KeyValuePair<string, object>(field.Name, Convert.ChangeType(field.GetRawConstantValue(), underlying)))
            .OrderBy(entry => Convert.ToDecimal(entry.Value, CultureInfo.InvariantCulture))
            .ThenBy(entry => entry.Key, StringComparer.Ordinal)
            .Select(entry => entry.Key + " = " + Convert.ToString(entry.Value, CultureInfo.InvariantCulture));
    }

    static bool Visible(bool isPublic, bool isFamily, bool isFamilyOrAssembly)
    {
        return isPublic || isFamily || isFamilyOrAssembly;
    }

    static bool Visible(MethodBase method)
    {
        return Visible(method.IsPublic, method.IsFamily, method.IsFamilyOrAssembly);
    }

    static string Access(MethodBase method)
    {
        return method.IsPublic ? "public " : "protected ";
    }

    static string FieldLine(FieldInfo field)
    {
        string access = field.IsPublic ? "public " : "protected ";
        if (field.IsLiteral)
            return access + "const " + TypeName(field.FieldType) + " " + field.Name + " = " + Literal(field.GetRawConstantValue());
        string modifiers = (field.IsStatic ? "static " : "") + (field.IsInitOnly ? "readonly " : "");
        return access + modifiers + TypeName(field.FieldType) + " " + field.Name;
    }

    static string Literal(object value)
    {
        if (value == null)
            return "null";
        if (value is string)
            return "\"" + ((string)value).Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"";
        if (value is bool)
            return (bool)value ? "true" : "false";
        if (value is float)
            return ((float)value).ToString("R", CultureInfo.InvariantCulture);
        if (value is double)
            return ((double)value).ToString("R", CultureInfo.InvariantCulture);
        return Convert.ToString(value, CultureInfo.InvariantCulture);
    }

    // A property as its most visible accessor shows it, with the accessors a user may call;
    // null when it has none.
    static string PropertyLine(Type type, PropertyInfo property)
    {
        MethodInfo getter = property.GetGetMethod(true);
        MethodInfo setter = property.GetSetMethod(true);
        bool canGet = getter != null && Visible(getter);
        bool canSet = setter != null && Visible(setter);
        if (!canGet && !canSet)
            return null;
        MethodInfo shown = canGet && (getter.IsPublic || !canSet || !setter.IsPublic) ? getter : setter;
        ParameterInfo[] index = property.GetIndexParameters();
        string name = index.Length == 0 ? property.Name : "this" + Parameters(index).Replace('(', '[').Replace(')', ']');
        string accessors = " {" + (canGet ? Accessor(shown, getter, "get;") : "") + (canSet ? Accessor(shown, setter, "set;") : "") + " }";
        return Access(shown) + Modifiers(type, shown) + TypeName(property.PropertyType) + " " + name + accessors;
    }

    // An accessor less visible than its property says so.
    static string Accessor(MethodInfo shown, MethodInfo accessor, string text)
    {
        return shown.IsPublic && !accessor.IsPublic ? " protected " + text : " " + text;
    }

    static string MethodLine(Type type, MethodInfo method)
    {
        string name = method.Name;
        if (method.IsGenericMethodDefinition)
            name += "<" + string.Join(", ", method.GetGenericArguments().Select(t => t.Name)) + ">";
        return Access(method) + Modifiers(type, method) + TypeName(method.ReturnType) + " " + name + Parameters(method.GetParameters());
    }

    // static, abstract, virtual or override; interface members need none.
    static string Modifiers(Type type, MethodInfo method)
    {
        if (type.IsInterface)
            return "";
        if (method.IsStatic)
            return "static ";
        if (method.IsAbstract)
            return "abstract ";
        if (!method.IsVirtual)
            return "";
        if (method.GetBaseDefinition().DeclaringType != method.DeclaringType)
            return "override ";
        // A final method of its own implements an interface without being virtual in C#.
        return method.IsFinal ? "" : "virtual ";
    }

    static string Parameters(ParameterInfo[] parameters)
    {
        return "(" + string.Join(", ", parameters.Select(Parameter)) + ")";
    }

    static string Parameter(ParameterInfo parameter)
    {
        Type type = parameter.ParameterType;
        string prefix = "";
        if (type.IsByRef)
        {
            prefix = parameter.IsOut ? "out " : "ref ";
            type = type.GetElementType();
        }
        else if (parameter.IsDefined(typeof(ParamArrayAttribute), false))
        {
            prefix = "params ";
        }
        return prefix + TypeName(type) + " " + parameter.Name;
    }

    // The name a user writes: the C# keyword, or the type's own name (an enclosing type's
    // before a nested one's), with its type arguments; namespaces are left out.
    static string TypeName(Type type)
    {
        if (type.IsByRef)
            return TypeName(type.GetElementType());
        if (type.IsArray)
            return TypeName(type.GetElementType()) + "[" + new string(',', type.GetArrayRank() - 1) + "]";
        string keyword;
        if (s_Keywords.TryGetValue(type, out keyword))
            return keyword;
        if (type.IsGenericParameter)
            return type.Name;
        if (type.IsGenericType && type.GetGenericTypeDefinition() == typeof(Nullable<>))
            return TypeName(type.GetGenericArguments()[0]) + "?";
        return ShortName(type);
    }

    static string ShortName(Type type)
    {
        string name = OwnName(type);
        return type.IsNested && !type.IsGenericParameter ? ShortName(type.DeclaringType) + "." + name : name;
    }

    // The type's name within its enclosing type, with its own type arguments.
    static string OwnName(Type type)
    {
        string name = type.Name;
        int tick = name.IndexOf('`');
        if (tick >= 0)
            name = name.Substring(0, tick);
        if (type.IsGenericType)
        {
            // A nested type's arguments start with its enclosing types' ones.
            Type[] arguments = type.GetGenericArguments();
            int own = type.IsNested ? arguments.Length - type.DeclaringType.GetGenericArguments().Length : arguments.Length;
            if (own > 0)
                name += "<" + string.Join(", ", arguments.Skip(arguments.Length - own).Select(TypeName)) + ">";
        }
        return name;
    }
}
