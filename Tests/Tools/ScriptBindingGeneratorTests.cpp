// The table of internal calls and what the generator makes of it.

#include "Tools/ScriptBindingGenerator/BindingTable.h"

#include <gtest/gtest.h>

namespace
{
using namespace binding_table;

// Type lines come first, then each [family] header collects the calls below it. An entry is a
// class, static or instance, a result and a method with its parameters. A function name after "="
// replaces the default, which joins class and method with an underscore. The tests find entries by
// index, 0 for get_name up to 10 for PerlinNoise, so a new line in the middle shifts them. One at
// the end also moves the Physics entry that a test appends as number 11.
constexpr const char* kSampleTable = R"(
struct Vector3 Vector3f Runtime/Math/Vector3.h
enum HideFlags
object Object Transform
handle Coroutine

[BaseClass]
Object instance string get_name()      # a property with both accessors
Object instance void set_name(string value)
Object static bool CompareBaseObjects(Object lhs, Object rhs)
Object instance HideFlags get_hideFlags()
Transform instance Vector3 get_position()
Transform instance void Internal_LookAt(Vector3 worldPosition, int[] list) = Transform_LookAt
Transform static bool Internal_Find(Vector3 origin, out Vector3 found, out int index)
Coroutine instance void .ctor() = DoNothing
Debug static void Break() = DoNothingStatic
Debug static void DebugBreak() = DoNothingStatic

[Math]
Mathf static float PerlinNoise(float x, float y)
)";

// Parse failures are reported with EXPECT because the function returns a value. Tests that index
// the calls rely on the sample being complete.
Table ParseSample()
{
    Table table;
    std::string error;
    EXPECT_TRUE(Parse(kSampleTable, table, error)) << error;
    return table;
}

TEST(ScriptBindingTable, EntriesKeepTheirFamilyOrderAndFunctions)
{
    const Table table = ParseSample();
    // Ten entries under BaseClass and one under Math. The count is asserted because the checks
    // below index straight into the list.
    ASSERT_EQ(table.calls.size(), 11u);
    EXPECT_EQ(FullName(table.calls[0]), "QuarnEngine.Object::get_name");
    EXPECT_EQ(table.calls[0].function, "Object_get_name");
    EXPECT_FALSE(table.calls[0].isStatic);
    // This entry names its function. Without "= Transform_LookAt" the default would be
    // Transform_Internal_LookAt.
    EXPECT_EQ(table.calls[5].function, "Transform_LookAt");
    EXPECT_EQ(table.calls[7].method, ".ctor");
    // Math is only the second header of the sample and still has number 6, so the number is a
    // place in a fixed list of families and not the order in the text. BaseClass is number 0 in
    // that list.
    EXPECT_EQ(table.calls[10].family, 6);
    // An instance call takes the object as its first MonoObject*. The static CompareBaseObjects
    // has no such parameter, so its two pointers are lhs and rhs. Enums cross as 32-bit integers.
    EXPECT_EQ(NativeSignature(table, table.calls[5]), "void(MonoObject*, Vector3f, MonoArray*)");
    EXPECT_EQ(NativeSignature(table, table.calls[2]), "ScriptBool(MonoObject*, MonoObject*)");
    EXPECT_EQ(NativeSignature(table, table.calls[3]), "std::int32_t(MonoObject*)");
    // Parameters the call fills cross as pointers.
    EXPECT_EQ(NativeSignature(table, table.calls[6]), "ScriptBool(Vector3f, Vector3f*, std::int32_t*)");
}

TEST(ScriptBindingTable, CSharpDeclaresPropertiesMethodsAndConstructors)
{
    const std::string code = WriteCSharp(ParseSample());
    const std::string attribute = "[MethodImpl(MethodImplOptions.InternalCall)]";
    EXPECT_NE(code.find("public partial class Object\n"), std::string::npos);
    // The two entries get_name and set_name become one property with two accessors, each with its
    // own attribute. The text is matched with its line breaks and spaces, so a change to the
    // generated layout fails here too.
    EXPECT_NE(code.find("public extern string name\n        {\n            " + attribute + "\n            get;\n            " +
                        attribute + "\n            set;\n        }"),
              std::string::npos)
        << code;
    // get_hideFlags has no setter entry, so its property gets only a getter.
    EXPECT_NE(code.find("public extern HideFlags hideFlags\n        {\n            " + attribute + "\n            get;\n        }"),
              std::string::npos);
    EXPECT_NE(code.find(attribute + "\n        public static extern bool CompareBaseObjects(Object lhs, Object rhs);"),
              std::string::npos);
    // The entry's method is ".ctor", but C# declares a constructor by the name of its class and
    // without a result.
    EXPECT_NE(code.find(attribute + "\n        public extern Coroutine();"), std::string::npos);
    // The setter must exist only as an accessor. A separate method with the same name would clash
    // with the one C# makes for the property.
    EXPECT_EQ(code.find("set_name"), std::string::npos);
}

// Struct parameters and results cross by reference: the script sees the same member, which
// calls a private extern of the same name that the runtime binds to a generated function.
TEST(ScriptBindingTable, StructValuesCrossInTheirByReferenceForm)
{
    Table table;
    std::string error;
    // The added entry becomes number 11. It takes a struct, returns a struct and has a parameter
    // called "result", which is also the name the generator prefers for the returned value.
    ASSERT_TRUE(Parse(std::string(kSampleTable) + "[Physics]\nPhysics static Vector3 Clamp(Vector3 value, float result)\n",
                      table, error))
        << error;
    const InternalCall& getPosition = table.calls[4];
    const InternalCall& lookAt = table.calls[5];
    const InternalCall& find = table.calls[6];
    const InternalCall& clamp = table.calls[11];
    // get_name has no struct values, so it is registered directly, with an unchanged name and
    // signature.
    EXPECT_FALSE(CrossesByReference(table, table.calls[0]));
    EXPECT_EQ(RegisteredFunction(table, table.calls[0]), "Object_get_name");
    EXPECT_EQ(RegisteredSignature(table, table.calls[0]), NativeSignature(table, table.calls[0]));
    EXPECT_TRUE(CrossesByReference(table, getPosition));
    EXPECT_TRUE(CrossesByReference(table, lookAt));
    EXPECT_TRUE(CrossesByReference(table, find));
    EXPECT_EQ(RegisteredFunction(table, getPosition), "Transform_get_position_ByReference");
    // A returned struct becomes a last pointer parameter and the function returns void, so
    // Vector3f(MonoObject*) turns into void(MonoObject*, Vector3f*).
    EXPECT_EQ(RegisteredSignature(table, getPosition), "void(MonoObject*, Vector3f*)");
    // A struct passed by value becomes a pointer to const, which sets it apart from pointers the
    // call writes through.
    EXPECT_EQ(RegisteredSignature(table, lookAt), "void(MonoObject*, const Vector3f*, MonoArray*)");
    // Only origin changes its form. The two out parameters are pointers already, and the bool
    // result is still returned by value.
    EXPECT_EQ(RegisteredSignature(table, find), "ScriptBool(const Vector3f*, Vector3f*, std::int32_t*)");
    // The pointer for the result comes after all declared parameters, here after the float.
    EXPECT_EQ(RegisteredSignature(table, clamp), "void(const Vector3f*, float, Vector3f*)");

    const std::string code = WriteCSharp(table);
    const std::string inlined = "[MethodImpl(MethodImplOptions.AggressiveInlining)]";
    const std::string internalCall = "[MethodImpl(MethodImplOptions.InternalCall)]";
    // The property is no longer extern. Its getter calls an extern method with the accessor's full
    // name, which fills a local variable through out.
    EXPECT_NE(code.find("        public Vector3 position\n        {\n            " + inlined +
                        "\n            get\n            {\n                Vector3 result;\n"
                        "                get_position(out result);\n                return result;\n            }\n"
                        "        }\n\n        " + internalCall + "\n        extern void get_position(out Vector3 result);\n"),
              std::string::npos)
        << code;
    // C# allows both methods under one name because one takes the struct by value and the other by
    // ref. The extern has no access modifier and is therefore private, so scripts reach it through
    // the wrapper. The "Internal_" prefix makes the wrapper internal and not public.
    EXPECT_NE(code.find("        " + inlined + "\n        internal void Internal_LookAt(Vector3 worldPosition, int[] list)\n"
                        "        {\n            Internal_LookAt(ref worldPosition, list);\n        }\n\n        " +
                        internalCall + "\n        extern void Internal_LookAt(ref Vector3 worldPosition, int[] list);\n"),
              std::string::npos)
        << code;
    // A call that returns a value hands it on, and out parameters are passed through with their
    // keyword. Only the by-value struct turns into ref.
    EXPECT_NE(code.find("        internal static bool Internal_Find(Vector3 origin, out Vector3 found, out int index)\n"
                        "        {\n            return Internal_Find(ref origin, out found, out index);\n        }\n"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find("static extern bool Internal_Find(ref Vector3 origin, out Vector3 found, out int index);"),
              std::string::npos)
        << code;
    // A parameter named "result" leaves the name to it.
    EXPECT_NE(code.find("            Vector3 result_;\n            Clamp(ref value, result, out result_);\n"
                        "            return result_;\n"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find("static extern void Clamp(ref Vector3 value, float result, out Vector3 result_);"),
              std::string::npos)
        << code;
    // Calls without struct values stay plain externs.
    EXPECT_NE(code.find("public extern string name\n"), std::string::npos) << code;

    // The runtime still looks the call up under its plain script name. Only the function behind
    // that name is the by-reference one.
    EXPECT_NE(WriteNativeFamily(table, 0).find("{\"QuarnEngine.Transform::get_position\", reinterpret_cast<const "
                                               "void*>(&script_bindings::Transform_get_position_ByReference)}"),
              std::string::npos);
    const std::string declarations = WriteNativeDeclarations(table);
    EXPECT_NE(declarations.find("void Transform_get_position_ByReference(MonoObject* self, Vector3f* result);"),
              std::string::npos)
        << declarations;
    // Each form is a thin function that calls the ordinary native function by value and, for a
    // struct result, stores what it returns through the last pointer.
    const std::string forms = WriteNativeByReferenceForms(table);
    EXPECT_NE(forms.find("void Transform_get_position_ByReference(MonoObject* self, Vector3f* result)\n{\n"
                         "    *result = Transform_get_position(self);\n}\n"),
              std::string::npos)
        << forms;
    // Struct arguments are read through ReadScriptValue, never as a whole by `*`.
    EXPECT_NE(forms.find("    Transform_LookAt(self, ReadScriptValue(worldPosition), list);\n"), std::string::npos)
        << forms;
    // found and index are handed on as the pointers they are, since the call writes to them. Only
    // origin is read into a value.
    EXPECT_NE(forms.find("    return Transform_Internal_Find(ReadScriptValue(origin), found, index);\n"),
              std::string::npos)
        << forms;
    // Calls that do not cross by reference must get no form at all.
    EXPECT_EQ(forms.find("Object_get_name"), std::string::npos) << forms;

    // The index names the registered function, counts the result's parameter and marks the
    // calls that cross by reference.
    const std::string index = WriteNativeIndex(table);
    // The count is 1 although get_position has no parameters in the script: the pointer for the
    // result counts, the object itself does not. get_name below has 0 and false as its last value.
    EXPECT_NE(index.find("\"QuarnEngine.Transform::get_position\", false, 1, reinterpret_cast<const void*>(&"
                         "script_bindings::Transform_get_position_ByReference), true}"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find("\"QuarnEngine.Object::get_name\", false, 0, reinterpret_cast<const void*>(&"
                         "script_bindings::Object_get_name), false}"),
              std::string::npos)
        << index;
}

TEST(ScriptBindingTable, StaticMethodsOfAValueTypeExtendItsStruct)
{
    Table table;
    std::string error;
    // LayerMask is declared as a struct and has a static entry. Static methods need no object or
    // handle class.
    ASSERT_TRUE(Parse("struct LayerMask BitField Runtime/Math/BitField.h\n[BaseClass]\n"
                      "LayerMask static string LayerToName(int layer)\n",
                      table, error))
        << error;
    const std::string code = WriteCSharp(table);
    // C# requires all parts of a type to be of the same kind, so a "partial class" here would not
    // compile together with the struct's other part.
    EXPECT_NE(code.find("public partial struct LayerMask\n"), std::string::npos) << code;
    EXPECT_EQ(code.find("partial class"), std::string::npos) << code;
}

TEST(ScriptBindingTable, BytesCharsAndShortsCrossAsIntegersAndArrays)
{
    Table table;
    std::string error;
    // These four calls cover an array, plain values and a ref parameter of the small integer
    // types.
    ASSERT_TRUE(Parse("object Texture2D\n[Graphics]\nTexture2D instance bool LoadImage(byte[] data)\n"
                      "Texture2D static byte Checksum(byte first)\nTexture2D static char Next(char c)\n"
                      "Texture2D static short Halve(short value, ref short rest)\n",
                      table, error))
        << error;
    EXPECT_EQ(NativeSignature(table, table.calls[0]), "ScriptBool(MonoObject*, MonoArray*)");
    EXPECT_EQ(NativeSignature(table, table.calls[1]), "std::uint8_t(std::uint8_t)");
    // A C# char is a 16-bit UTF-16 unit, so it crosses as an unsigned 16-bit integer and not as a
    // C++ char.
    EXPECT_EQ(NativeSignature(table, table.calls[2]), "std::uint16_t(std::uint16_t)");
    // Small integers are passed directly when given by value, and ref adds a pointer to the same
    // type.
    EXPECT_EQ(NativeSignature(table, table.calls[3]), "std::int16_t(std::int16_t, std::int16_t*)");
    const std::string code = WriteCSharp(table);
    EXPECT_NE(code.find("public extern bool LoadImage(byte[] data);"), std::string::npos) << code;
    EXPECT_NE(code.find("public static extern byte Checksum(byte first);"), std::string::npos) << code;
    EXPECT_NE(code.find("public static extern char Next(char c);"), std::string::npos) << code;
    EXPECT_NE(code.find("public static extern short Halve(short value, ref short rest);"), std::string::npos) << code;
}

TEST(ScriptBindingTable, PlainManagedClassesCrossAsObjectReferences)
{
    Table table;
    std::string error;
    // "class" declares a type that may appear as parameter, result or array element. It cannot
    // have instance entries of its own, which the table of faults below checks.
    ASSERT_TRUE(Parse("class LightmapData\n[Graphics]\nLightmapSettings static LightmapData[] get_lightmaps()\n"
                      "LightmapSettings static void set_lightmaps(LightmapData[] value)\n"
                      "LightmapSettings static LightmapData First(LightmapData data, out LightmapData other)\n",
                      table, error))
        << error;
    EXPECT_EQ(NativeSignature(table, table.calls[0]), "MonoArray*()");
    EXPECT_EQ(NativeSignature(table, table.calls[1]), "void(MonoArray*)");
    // An object is a pointer already, so an out parameter of a class type is a pointer to that
    // pointer. The arrays above are a single MonoArray*, whatever their element type.
    EXPECT_EQ(NativeSignature(table, table.calls[2]), "MonoObject*(MonoObject*, MonoObject**)");
    const std::string code = WriteCSharp(table);
    // A static get_ and set_ pair is joined into a static property in the same way as an instance
    // pair.
    EXPECT_NE(code.find("public static extern LightmapData[] lightmaps\n"), std::string::npos) << code;
    EXPECT_NE(code.find("public static extern LightmapData First(LightmapData data, out LightmapData other);"),
              std::string::npos)
        << code;
    // The class itself is written by hand, so the generator declares no part of it.
    EXPECT_EQ(code.find("class LightmapData"), std::string::npos) << code;
}

TEST(ScriptBindingTable, RefParametersAreChangedInPlaceThroughPointers)
{
    Table table;
    std::string error;
    // The first entry has only ref structs. The second mixes a ref struct, a struct by value and a
    // ref float.
    ASSERT_TRUE(Parse("struct Vector3 Vector3f Runtime/Math/Vector3.h\n[Math]\n"
                      "Vector3 static void Internal_OrthoNormalize2(ref Vector3 a, ref Vector3 b)\n"
                      "Vector3 static float Bend(ref Vector3 a, Vector3 b, ref float f)\n",
                      table, error))
        << error;
    EXPECT_EQ(NativeSignature(table, table.calls[0]), "void(Vector3f*, Vector3f*)");
    // Values already behind pointers need no by-reference form of their own.
    EXPECT_FALSE(CrossesByReference(table, table.calls[0]));
    // a and f are plain pointers because the call changes them in place, while b becomes a pointer
    // to const. b alone is the reason that this call has a by-reference form.
    EXPECT_EQ(RegisteredSignature(table, table.calls[1]), "float(Vector3f*, const Vector3f*, float*)");
    const std::string code = WriteCSharp(table);
    EXPECT_NE(code.find("internal static extern void Internal_OrthoNormalize2(ref Vector3 a, ref Vector3 b);"),
              std::string::npos)
        << code;
    // The wrapper keeps the caller's ref parameters and passes b as ref to its own copy, so the
    // caller's b is not exposed to the native side.
    EXPECT_NE(code.find("public static float Bend(ref Vector3 a, Vector3 b, ref float f)\n        {\n"
                        "            return Bend(ref a, ref b, ref f);\n"),
              std::string::npos)
        << code;
    // Just b is read into a value. Reading a as well would hand the function a copy, and changes
    // to it would be lost.
    EXPECT_NE(WriteNativeByReferenceForms(table).find("return Vector3_Bend(a, ReadScriptValue(b), f);"),
              std::string::npos);
}

TEST(ScriptBindingTable, RectangularArraysCrossAsArraysAndKeepTheirRank)
{
    Table table;
    std::string error;
    ASSERT_TRUE(Parse("object TerrainData\n[Terrain]\n"
                      "TerrainData instance float[,] GetHeights(int x, int y, int width, int height)\n"
                      "TerrainData instance void Internal_SetHeights(int x, int y, float[,] heights, int[,] layer)\n"
                      "TerrainData instance float[,,] GetAlphamaps(float[,,] map, int[] list)\n",
                      table, error))
        << error;
    ResolvedType resolved;
    // Two commas between the brackets mean three dimensions. The script name is that of the
    // element type, without brackets.
    ASSERT_TRUE(table.Resolve("float[,,]", resolved));
    EXPECT_TRUE(resolved.isArray);
    EXPECT_EQ(resolved.rank, 3);
    EXPECT_EQ(resolved.scriptName, "float");
    // The rank is not part of the native signature: an array of any shape is one MonoArray*. Only
    // the C# declaration keeps the commas.
    EXPECT_EQ(NativeSignature(table, table.calls[0]), "MonoArray*(MonoObject*, std::int32_t, std::int32_t, std::int32_t, "
                                                      "std::int32_t)");
    // The commas inside a rank do not split the parameter list.
    ASSERT_EQ(table.calls[1].parameters.size(), 4u);
    // This parameter list has five commas, two of them inside brackets. Splitting at every comma
    // would give six pieces and not four parameters.
    EXPECT_EQ(table.calls[1].parameters[2].type, "float[,]");
    EXPECT_EQ(NativeSignature(table, table.calls[1]),
              "void(MonoObject*, std::int32_t, std::int32_t, MonoArray*, MonoArray*)");
    const std::string code = WriteCSharp(table);
    EXPECT_NE(code.find("public extern float[,] GetHeights(int x, int y, int width, int height);"), std::string::npos)
        << code;
    EXPECT_NE(code.find("internal extern void Internal_SetHeights(int x, int y, float[,] heights, int[,] layer);"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find("public extern float[,,] GetAlphamaps(float[,,] map, int[] list);"), std::string::npos) << code;
    EXPECT_FALSE(Parse("object A\n[Terrain]\nA static void F(float[,,,] x)\n", table, error));
    EXPECT_EQ(error, "line 3: unknown type \"float[,,,]\"");
}

TEST(ScriptBindingTable, AConstructorTakingStructsChainsToItsByReferenceForm)
{
    Table table;
    std::string error;
    // The constructor has one struct parameter and one object parameter, so only position needs
    // the by-reference form.
    ASSERT_TRUE(Parse("struct Vector3 Vector3f Runtime/Math/Vector3.h\nobject TerrainData\nhandle TerrainRenderer\n"
                      "[Terrain]\nTerrainRenderer instance void .ctor(TerrainData terrainData, Vector3 position)\n",
                      table, error))
        << error;
    EXPECT_EQ(RegisteredSignature(table, table.calls[0]), "void(MonoObject*, MonoObject*, const Vector3f*)");
    const std::string code = WriteCSharp(table);
    // A C# constructor can call another one of its class only through "this(...)" before its body.
    // The wrapper therefore chains to the private extern and has an empty body, unlike the
    // wrappers of methods.
    EXPECT_NE(code.find("        public TerrainRenderer(TerrainData terrainData, Vector3 position) : this(terrainData, "
                        "ref position)\n        {\n        }\n\n        [MethodImpl(MethodImplOptions.InternalCall)]\n"
                        "        extern TerrainRenderer(TerrainData terrainData, ref Vector3 position);\n"),
              std::string::npos)
        << code;
}

TEST(ScriptBindingTable, NativeFilesRegisterEveryEntryOfTheirFamily)
{
    const Table table = ParseSample();
    const std::string baseClass = WriteNativeFamily(table, 0);
    EXPECT_NE(baseClass.find("{\"QuarnEngine.Object::get_name\", reinterpret_cast<const void*>(&script_bindings::"
                             "Object_get_name)}"),
              std::string::npos);
    // Registrations keep the order of the table. Both names are registered, although they lead to
    // the same function, DoNothingStatic.
    EXPECT_LT(baseClass.find("Debug::Break"), baseClass.find("Debug::DebugBreak"));
    EXPECT_NE(baseClass.find("AddInternalCalls(kBaseClassBindings, kInternalCalls)"), std::string::npos);
    EXPECT_NE(WriteNativeFamily(table, 6).find("AddInternalCalls(kMathBindings"), std::string::npos);
    // The sample has no entries in family 1, so the text for that family must not register an
    // empty list.
    EXPECT_EQ(WriteNativeFamily(table, 1).find("AddInternalCalls"), std::string::npos);

    const std::string declarations = WriteNativeDeclarations(table);
    EXPECT_NE(declarations.find("#include \"Runtime/Math/Vector3.h\""), std::string::npos);
    // The declaration names the object "self" and keeps the table's parameter names. This is the
    // ordinary by-value function, for which the by-reference form is only a front.
    EXPECT_NE(declarations.find("void Transform_LookAt(MonoObject* self, Vector3f worldPosition, MonoArray* list);"),
              std::string::npos);
    // A function named by two entries is declared once.
    const std::size_t first = declarations.find("void DoNothingStatic();");
    // The first match has to exist before the next search, which starts one character after it to
    // find a second declaration.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(declarations.find("void DoNothingStatic();", first + 1), std::string::npos);

    const std::string index = WriteNativeIndex(table);
    // true marks a static call, and 2 counts lhs and rhs. The class and the method are also stored
    // separately from the full name.
    EXPECT_NE(index.find("{kBaseClassBindings, \"Object\", \"CompareBaseObjects\", "
                         "\"QuarnEngine.Object::CompareBaseObjects\", true, 2, "),
              std::string::npos)
        << index;
}

TEST(ScriptBindingTable, FaultsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"[Nonsense]\n", "line 1: unknown binding family \"Nonsense\""},
        {"Debug static void Break()\n", "line 1: an internal call before the first [family] header"},
        {"[BaseClass]\nDebug static Widget Make()\n", "line 2: unknown type \"Widget\""},
        {"[BaseClass]\nDebug static void Log(void x)\n", "line 2: unknown type \"void\""},
        {"[BaseClass]\nDebug static void Break()\nDebug static void Break()\n",
         "line 3: \"QuarnEngine.Debug::Break\" is listed twice"},
        {"[BaseClass]\nDebug instance void Break()\n",
         "line 2: instance method of \"Debug\", which is no object or handle class"},
        {"[BaseClass]\nA static void F(int x) = Shared\nB static void G() = Shared\n",
         "line 3: function \"Shared\" is named with another signature"},
        {"[BaseClass]\nA static void F(int)\n", "line 2: malformed parameter \"int\""},
        {"[BaseClass]\nA static void F(in int x)\n", "line 2: malformed parameter \"in int x\""},
        {"[BaseClass]\nA static void F\n", "line 2: expected <class> static|instance <result> <method>(<parameters>)"},
        {"[BaseClass]\nA sometimes void F()\n", "line 2: expected static or instance, not \"sometimes\""},
        {"[BaseClass]\nA static void F() Shared\n", "line 2: expected \"= <function>\" after the parameters"},
        {"object Object\nobject Object\n", "line 2: type \"Object\" is malformed or declared twice"},
        {"object Object\nclass Object\n", "line 2: type \"Object\" is malformed or declared twice"},
        {"class LightmapData\n[Graphics]\nLightmapData instance void F()\n",
         "line 3: instance method of \"LightmapData\", which is no object or handle class"},
        {"enum int\n", "line 1: type \"int\" is malformed or declared twice"},
        {"struct Vector3 Vector3f\n", "line 1: expected struct <script name> <engine type> <header>"},
    };
    for (const Case& c : cases)
    {
        // Each case starts with an empty table. Several of them declare the same names, and
        // leftovers from an earlier case could cause an error of their own.
        Table table;
        std::string error;
        EXPECT_FALSE(Parse(c.text, table, error)) << c.text;
        // The whole message is compared, line number included, so a change of wording has to be
        // made here as well.
        EXPECT_EQ(error, c.error) << c.text;
    }
}
} // namespace
