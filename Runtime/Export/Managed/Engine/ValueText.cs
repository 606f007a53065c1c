using System;
using System.Globalization;

namespace QuarnEngine
{
    // The texts of the engine's value types, for logs. Components stand in parentheses,
    // separated by ", ", a labelled one as "name:value". Numbers are formatted with the
    // invariant culture, so a log reads the same on a machine whose decimal separator is a
    // comma. A type's ToString(format) applies the format to its float components (to its
    // integers when it has only integers); integers beside floats print as integers.
    internal static class ValueText
    {
        // "(a, b, c)".
        internal static string Of<T>(string format, params T[] components) where T : IFormattable
        {
            return Group(Numbers(", ", format, components));
        }

        // "(part, part, ...)".
        internal static string Group(params string[] parts)
        {
            return "(" + string.Join(", ", parts) + ")";
        }

        // The components in one format, separated by the separator and without parentheses.
        internal static string Numbers<T>(string separator, string format, params T[] components) where T : IFormattable
        {
            string[] parts = new string[components.Length];
            for (int i = 0; i < components.Length; ++i)
                parts[i] = Number(components[i], format);
            return string.Join(separator, parts);
        }

        internal static string Number<T>(T value, string format) where T : IFormattable
        {
            return value.ToString(format, CultureInfo.InvariantCulture);
        }

        // One labelled component: "name:text".
        internal static string Field(string name, string text)
        {
            return name + ":" + text;
        }

        internal static string Field<T>(string name, T value, string format) where T : IFormattable
        {
            return Field(name, Number(value, format));
        }

        internal static string Field(string name, int value)
        {
            return Field(name, Number(value, "D"));
        }

        internal static string Field(string name, bool value)
        {
            return Field(name, value ? "True" : "False");
        }

        // An engine object held by a value: its own text, "Null" for none or a destroyed one.
        internal static string Field(string name, Object value)
        {
            return Field(name, value != null ? value.ToString() : "Null");
        }
    }
}
