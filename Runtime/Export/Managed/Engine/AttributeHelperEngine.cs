using System;
using System.Collections.Generic;

namespace QuarnEngine
{
    // Attribute queries the engine makes about script classes.
    public static class AttributeHelperEngine
    {
        // Every type that RequireComponent names on the class or its bases; null when none.
        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type type = klass; type != null; type = type.BaseType)
            {
                object[] attributes = type.GetCustomAttributes(typeof(RequireComponent), false);
                foreach (RequireComponent attribute in attributes)
                {
                    if (required == null)
                        required = new List<Type>();
                    AddIfSet(required, attribute.m_Type0);
                    AddIfSet(required, attribute.m_Type1);
                    AddIfSet(required, attribute.m_Type2);
                }
            }
            return required != null ? required.ToArray() : null;
        }

        // An editor script derives from a class of the editor's namespace.
        public static bool CheckIsEditorScript(Type klass)
        {
            for (Type type = klass; type != null; type = type.BaseType)
            {
                if (type.Namespace == "QuarnEditor")
                    return true;
            }
            return false;
        }

        static void AddIfSet(List<Type> types, Type type)
        {
            if (type != null)
                types.Add(type);
        }
    }
}
