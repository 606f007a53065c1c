/*
 * Checks from the native side that the engine's managed assembly has the classes, methods, field
 * offsets and value sizes that native code counts on, then calls into it and the sample scripts to
 * test their behaviour. SetUpTestSuite loads the assemblies once, SetUp fetches their images for
 * each test, and the Invoke helpers find a static method by name and parameter count and hand back
 * its exception. Because the tests share one script domain, static script state such as the
 * project folder or a log listener outlasts the test that set it, so tests set what they depend
 * on.
 */
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// MonoType codes of the field types checked here.
constexpr int kMonoTypeFloat = 0x0c;
// Four-byte signed integer, ELEMENT_TYPE_I4 in the ECMA-335 numbering that mono_type_get_type
// returns.
constexpr int kMonoTypeInt32 = 0x08;
// Native-sized integer, ELEMENT_TYPE_I in ECMA-335. A field declared as a raw pointer has another
// code and would fail the layout check, although its size is the same.
constexpr int kMonoTypeIntPtr = 0x18;
// The runtime's object header: virtual table and synchronisation pointers.
constexpr std::uint32_t kObjectHeaderSize = 2 * sizeof(void*);

// One script domain for the whole suite: the tests only read the assemblies, and a domain
// costs a fraction of a second to make.
class ManagedAssembliesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Manager = new MonoManager();
        // The positions matter: SetUp reads the game scripts as image 2 and the samples as image
        // 3, so new assemblies belong at the end. Entry 1 is an empty slot.
        std::vector<std::string> names = {GetEngineAssemblyPath(), "", "Assemblies/GameScripts.dll",
                                          "Assemblies/Samples.dll"};
        // The second list runs parallel to the names with one identifier for each, all left empty
        // here.
        s_Manager->SetAssemblyNames(names, std::vector<std::string>(names.size()));
        s_Manager->SetCustomDlls({"Plugins/CustomPlugin.dll"});
        // One bit for each name. Of the four, bit 1 is cleared because that slot has no assembly
        // to load, which leaves bits 0, 2 and 3.
        DynamicBitset mask(names.size());
        mask.SetAll(true);
        mask.Reset(1);
        // Only stored here; SetUp asserts it, so that each test reports a failed reload itself.
        s_ReloadResult = s_Manager->ReloadAssembly(mask);
    }

    static void TearDownTestSuite()
    {
        delete s_Manager;
        s_Manager = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // three images without checking them again.
        ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
        m_Engine = s_Manager->GetScriptImage(kEngineAssemblyIndex);
        m_Scripts = s_Manager->GetScriptImage(2);
        m_Samples = s_Manager->GetScriptImage(3);
        ASSERT_NE(m_Engine, nullptr);
        ASSERT_NE(m_Scripts, nullptr);
        ASSERT_NE(m_Samples, nullptr);
    }

    MonoClass* EngineClass(const char* name) { return mono_class_from_name(m_Engine, "QuarnEngine", name); }

    // Gives null when either the class or the field is missing; the class is checked first so that
    // the field lookup never gets a null class.
    MonoClassField* Field(const char* className, const char* fieldName)
    {
        MonoClass* klass = EngineClass(className);
        return klass != nullptr ? mono_class_get_field_from_name(klass, fieldName) : nullptr;
    }

    // A missing method fails the test but does not stop it, and the result is then null. Null can
    // also come from a method that returns nothing, so callers look at the exception to learn how
    // the call went. It is cleared first, so a variable can be reused from call to call.
    MonoObject* InvokeSample(const char* className, const char* method, int parameterCount, void** arguments,
                             MonoObject** exception)
    {
        MonoMethod* found = FindMethod(m_Samples, "Samples", className, method, parameterCount);
        EXPECT_NE(found, nullptr) << className << "." << method;
        *exception = nullptr;
        return found != nullptr ? InvokeStatic(found, arguments, exception) : nullptr;
    }

    // Works like InvokeSample, but looks in the engine's image and namespace.
    MonoObject* InvokeEngine(const char* className, const char* method, int parameterCount, void** arguments,
                             MonoObject** exception)
    {
        MonoMethod* found = FindMethod(m_Engine, "QuarnEngine", className, method, parameterCount);
        EXPECT_NE(found, nullptr) << className << "." << method;
        *exception = nullptr;
        return found != nullptr ? InvokeStatic(found, arguments, exception) : nullptr;
    }

    // The message and trace that the engine's stack trace utility makes of an exception.
    void ExtractException(MonoObject* exception, std::string& message, std::string& trace)
    {
        MonoString* messageText = nullptr;
        MonoString* traceText = nullptr;
        // The exception is passed as the object itself, while the two strings are passed as
        // addresses of the local pointers, which the managed method fills through its by-reference
        // parameters.
        void* arguments[] = {exception, &messageText, &traceText};
        MonoObject* thrown = nullptr;
        InvokeEngine("StackTraceUtility", "ExtractStringFromExceptionInternal", 3, arguments, &thrown);
        // A fatal check in a helper returns from the helper only: the calling test goes on, with
        // message and trace as they were before.
        ASSERT_EQ(thrown, nullptr);
        message = ToStdString(messageText);
        trace = ToStdString(traceText);
    }

    // The folder is kept in the script domain and affects the traces of later tests, so each test
    // that compares a trace sets it first.
    void SetProjectFolder(const std::string& folder)
    {
        void* arguments[] = {mono_string_new_wrapper(folder.c_str())};
        MonoObject* thrown = nullptr;
        InvokeEngine("StackTraceUtility", "SetProjectFolder", 1, arguments, &thrown);
        ASSERT_EQ(thrown, nullptr);
    }

    static MonoManager* s_Manager;
    static int s_ReloadResult;
    // The images come from the manager and are only borrowed here; they are fetched anew for each
    // test.
    MonoImage* m_Engine = nullptr;
    MonoImage* m_Scripts = nullptr;
    MonoImage* m_Samples = nullptr;
};

MonoManager* ManagedAssembliesTest::s_Manager = nullptr;
// Stands for a reload that has not run yet.
int ManagedAssembliesTest::s_ReloadResult = -1;

// The source line of Samples.cs that holds the text.
int SampleSourceLine(const std::string& text)
{
    // Read from the source when the test runs, so the expected line numbers follow edits to
    // Samples.cs.
    std::istringstream source(ReadFileText(std::string(MONO_TEST_SOURCE_FOLDER) + "/Assemblies/Samples.cs"));
    std::string line;
    // Lines count from 1, as in stack traces, and the first match wins, so the text must not occur
    // earlier in the source than the statement meant.
    for (int number = 1; std::getline(source, line); ++number)
    {
        if (line.find(text) != std::string::npos)
            return number;
    }
    // A text that is not found ends up as ":-1" in the expected location, so the trace comparison
    // fails instead of passing by chance.
    return -1;
}

// Takes its argument by value and changes that copy: "/src/tests/" comes back as "\src\tests\".
std::string Backslashed(std::string path)
{
    for (char& c : path)
    {
        if (c == '/')
            c = '\\';
    }
    return path;
}
} // namespace

// Every class and static method that the native side looks up by name when it builds its
// class cache, so that no reload reports one missing.
TEST_F(ManagedAssembliesTest, EngineAssemblyHasEveryClassTheEngineLooksUp)
{
    // A class that native code starts to look up by name belongs in this list as well; the lookup
    // is made in the QuarnEngine namespace.
    const char* const classes[] = {
        "MonoBehaviour", "Component", "ScriptableObject", "Vector2", "Vector3", "Vector4", "Rect", "Quaternion",
        "Matrix4x4", "Resolution", "Particle", "Color", "RaycastHit", "AnimationState", "RefCounted", "Collider",
        "Camera", "RenderTexture", "LayerMask", "SerializeField", "WaitForSeconds", "WaitForFixedUpdate",
        "WaitForEndOfFrame", "WWW", "Mesh", "Coroutine", "Collision", "ContactPoint", "ControllerColliderHit",
        "ControllerControllerHit", "Event", "Object", "HideInInspector", "SerializePrivateVariables", "RPC",
        "HostData", "BitStream", "NetworkPlayer", "GUIStyle", "NetworkViewID", "NetworkMessageInfo",
        "AnimationCurve", "Keyframe", "BoneWeight", "DetailPrototype", "TreePrototype", "TreeInstance",
        "SplatPrototype", "RenderBeforeQueues", "AnimationEvent", "AssetBundleRequest", "AsyncOperation",
        "CacheIndex", "IDList", "QuarnException"};
    for (const char* name : classes)
        EXPECT_NE(EngineClass(name), nullptr) << name;

    struct StaticMethod
    {
        const char* className;
        const char* method;
        int parameterCount;
    };
    // The parameter count is part of the lookup, so a method that gains or loses a parameter
    // counts as missing even if its name stays.
    const StaticMethod methods[] = {
        {"SetupCoroutine", "InvokeMember", 3},
        {"SetupCoroutine", "InvokeStatic", 3},
        {"AttributeHelperEngine", "GetRequiredComponents", 1},
        {"AttributeHelperEngine", "CheckIsEditorScript", 1},
        {"StackTraceUtility", "ExtractStackTrace", 0},
        {"StackTraceUtility", "ExtractStringFromExceptionInternal", 3},
        {"StackTraceUtility", "SetProjectFolder", 1},
        {"Application", "CallLogCallback", 3},
        {"SendMouseEvents", "DoSendMouseEvents", 0},
    };
    for (const StaticMethod& entry : methods)
        EXPECT_NE(FindMethod(m_Engine, "QuarnEngine", entry.className, entry.method, entry.parameterCount), nullptr)
            << entry.className << "." << entry.method;
}

TEST_F(ManagedAssembliesTest, EngineObjectsAndComponentsDeriveFromObject)
{
    MonoClass* object = EngineClass("Object");
    ASSERT_NE(object, nullptr);
    for (const char* name : {"Component", "MonoBehaviour", "ScriptableObject", "Camera", "Collider", "RenderTexture", "Mesh"})
    {
        MonoClass* klass = EngineClass(name);
        ASSERT_NE(klass, nullptr) << name;
        EXPECT_TRUE(mono_class_is_subclass_of(klass, object, false)) << name;
    }
    // The loop would also pass if Camera derived straight from Object, so the step through
    // Component is checked separately.
    EXPECT_TRUE(mono_class_is_subclass_of(EngineClass("Camera"), EngineClass("Component"), false));
}

// The native side reads these fields in place, right after the object header.
TEST_F(ManagedAssembliesTest, FieldsTheEngineReadsComeFirstInTheirObjects)
{
    struct Layout
    {
        const char* className;
        const char* fieldName;
        std::uint32_t offset;
        int type;
    };
    // Offsets count from the start of the object, header included. On a 64-bit build the header
    // takes 16 bytes, so m_InstanceID is at 16; it is 4 bytes long, but the pointer after it needs
    // 8-byte alignment, which puts m_CachedPtr at 24 and not at 20.
    const Layout layouts[] = {
        {"Object", "m_InstanceID", kObjectHeaderSize, kMonoTypeInt32},
        {"Object", "m_CachedPtr", kObjectHeaderSize + 8, kMonoTypeIntPtr},
        {"Coroutine", "m_Ptr", kObjectHeaderSize, kMonoTypeIntPtr},
        {"WWW", "m_Ptr", kObjectHeaderSize, kMonoTypeIntPtr},
        {"AsyncOperation", "m_Ptr", kObjectHeaderSize, kMonoTypeIntPtr},
        {"WaitForSeconds", "m_Seconds", kObjectHeaderSize, kMonoTypeFloat},
        {"IDList", "m_Ptr", kObjectHeaderSize, kMonoTypeIntPtr},
        {"AnimationState", "m_Ptr", kObjectHeaderSize, kMonoTypeIntPtr},
        {"RefCounted", "m_Ptr", kObjectHeaderSize, kMonoTypeIntPtr},
    };
    for (const Layout& layout : layouts)
    {
        MonoClassField* field = Field(layout.className, layout.fieldName);
        ASSERT_NE(field, nullptr) << layout.className << "." << layout.fieldName;
        EXPECT_EQ(mono_field_get_offset(field), layout.offset) << layout.className << "." << layout.fieldName;
        // The offset alone would not notice a field that kept its place but changed its type.
        EXPECT_EQ(mono_type_get_type(mono_field_get_type(field)), layout.type) << layout.className;
    }

    // A derived engine class keeps the same two fields in the same place.
    MonoObject* camera = mono_object_new(mono_domain_get(), EngineClass("Camera"));
    std::int32_t instanceID = 1234;
    // Written through the runtime and read back as raw memory: if Camera laid out its inherited
    // fields differently, the plain read at the header's end would not give 1234.
    mono_field_set_value(camera, Field("Object", "m_InstanceID"), &instanceID);
    EXPECT_EQ(*reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(camera) + kObjectHeaderSize), 1234);
}

// Value types cross the script boundary as plain memory of their engine twins.
TEST_F(ManagedAssembliesTest, ValueTypesHaveTheSizesOfTheirEngineTwins)
{
    struct Size
    {
        const char* className;
        std::int32_t bytes;
    };
    // Sizes without the object header. Vector3 is three 4-byte floats and so 12 bytes, Matrix4x4
    // sixteen of them and so 64.
    const Size sizes[] = {
        {"Vector2", 8},       {"Vector3", 12},     {"Vector4", 16},       {"Quaternion", 16},  {"Color", 16},
        {"Rect", 16},         {"Matrix4x4", 64},   {"Keyframe", 16},      {"BoneWeight", 32},  {"Particle", 48},
        {"Resolution", 12},   {"LayerMask", 4},    {"NetworkViewID", 12}, {"TreeInstance", 36},
        {"RaycastHit", 48},   {"ContactPoint", 40},
    };
    for (const Size& size : sizes)
    {
        MonoClass* klass = EngineClass(size.className);
        ASSERT_NE(klass, nullptr) << size.className;
        EXPECT_TRUE(mono_class_is_valuetype(klass)) << size.className;
        // The runtime counts a value type's instance size as if boxed, with the header. On a
        // 64-bit build Vector3 reports 28, and 28 - 16 gives 12.
        EXPECT_EQ(mono_class_instance_size(klass) - static_cast<std::int32_t>(kObjectHeaderSize), size.bytes)
            << size.className;
    }
}

TEST_F(ManagedAssembliesTest, IDListKeepsTheAddressItWasConstructedWith)
{
    MonoClass* klass = EngineClass("IDList");
    MonoMethod* constructor = mono_class_get_method_from_name(klass, ".ctor", 1);
    ASSERT_NE(constructor, nullptr);
    // Only allocates the object; no constructor runs until the invoke below.
    MonoObject* list = mono_object_new(mono_domain_get(), klass);
    int nativeList = 0;
    void* address = &nativeList;
    // Value types are handed to mono_runtime_invoke by address. The parameter is itself an
    // address, so the array holds a pointer to the variable that stores it.
    void* arguments[] = {&address};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(constructor, list, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    void* stored = nullptr;
    mono_field_get_value(list, Field("IDList", "m_Ptr"), &stored);
    EXPECT_EQ(stored, address);
}

TEST_F(ManagedAssembliesTest, ExceptionTextsNameTheTypeAndTheSourceLines)
{
    // The folder is given with backslashes and a closing separator, yet the expected location is
    // relative and has forward slashes. The utility must therefore match the folder whichever way
    // the separators lean.
    SetProjectFolder(Backslashed(std::string(MONO_TEST_SOURCE_FOLDER) + "/"));
    const std::string location = "(at Assemblies/Samples.cs:" +
                                  std::to_string(SampleSourceLine("throw new InvalidOperationException")) + ")";

    MonoObject* thrown = nullptr;
    InvokeSample("Thrower", "Throw", 0, nullptr, &thrown);
    ASSERT_NE(thrown, nullptr);
    std::string message;
    std::string trace;
    ExtractException(thrown, message, trace);
    EXPECT_EQ(message, "InvalidOperationException: sample failure");
    // Only the start is fixed: the first frame must be the throwing method, while frames may
    // follow it.
    EXPECT_TRUE(trace.starts_with("Samples.Thrower:Throw() " + location + "\n")) << trace;

    InvokeSample("Thrower", "ThrowWrapped", 0, nullptr, &thrown);
    ASSERT_NE(thrown, nullptr);
    ExtractException(thrown, message, trace);
    EXPECT_EQ(message, "QuarnException: wrapped");
    // The outer exception is thrown from a line of its own, so its trace needs a second location
    // beside the inner one.
    const std::string wrappedLocation =
        "(at Assemblies/Samples.cs:" + std::to_string(SampleSourceLine("throw new QuarnException")) + ")";
    EXPECT_TRUE(trace.starts_with("Samples.Thrower:ThrowWrapped() " + wrappedLocation + "\n")) << trace;
    // The leading line break makes sure that the inner exception starts a new line after the outer
    // frames, and its own first frame must follow at once.
    EXPECT_NE(trace.find("\nCaused by InvalidOperationException: sample failure\nSamples.Thrower:Throw() " + location),
              std::string::npos)
        << trace;
}

TEST_F(ManagedAssembliesTest, ExtractStackTraceStartsAtItsCaller)
{
    // Clears any folder left by another test, because the expected text holds the full source path
    // and not a shortened one.
    SetProjectFolder("");
    MonoObject* thrown = nullptr;
    MonoObject* result = InvokeSample("Thrower", "StackFromHere", 0, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    const std::string trace = ToStdString(reinterpret_cast<MonoString*>(result));
    const std::string expected = "Samples.Thrower:StackFromHere() (at " + std::string(MONO_TEST_SOURCE_FOLDER) +
                                 "/Assemblies/Samples.cs:" +
                                 std::to_string(SampleSourceLine("return StackTraceUtility.ExtractStackTrace()")) +
                                 ")\n";
    // Compared whole: ExtractStackTrace must not list itself above its caller, and no frame may
    // follow, since the caller was itself started from native code.
    EXPECT_EQ(trace, expected);
}

TEST_F(ManagedAssembliesTest, SetupCoroutineConvertsArgumentsByReflection)
{
    MonoClass* counterClass = mono_class_from_name(m_Samples, "Samples", "Counter");
    ASSERT_NE(counterClass, nullptr);
    MonoObject* counter = mono_object_new(mono_domain_get(), counterClass);
    // Runs the constructor without parameters, which mono_object_new leaves out.
    mono_runtime_object_init(counter);
    MonoClass* int32Class = mono_class_from_name(mono_get_corlib(), "System", "Int32");
    MonoClass* singleClass = mono_class_from_name(mono_get_corlib(), "System", "Single");

    // An int where the private method takes a float: the binder widens it.
    std::int32_t two = 2;
    // The number is boxed because the argument is passed on as an object, whose type the binder
    // needs for choosing the conversion.
    void* addTwo[] = {counter, mono_string_new_wrapper("Add"), mono_value_box(mono_domain_get(), int32Class, &two)};
    MonoObject* thrown = nullptr;
    InvokeEngine("SetupCoroutine", "InvokeMember", 3, addTwo, &thrown);
    ASSERT_EQ(thrown, nullptr);
    float total = 0.0f;
    mono_field_get_value(counter, mono_class_get_field_from_name(counterClass, "total"), &total);
    // The converted 2 is added to a fresh counter. Small whole numbers are exact in a float, so
    // plain equality will do.
    EXPECT_EQ(total, 2.0f);

    // A string fits no parameter: reflection reports it to the caller.
    void* addText[] = {counter, mono_string_new_wrapper("Add"), mono_string_new_wrapper("two")};
    InvokeEngine("SetupCoroutine", "InvokeMember", 3, addText, &thrown);
    EXPECT_NE(thrown, nullptr);

    float three = 3.0f;
    // For a static method the first argument is the class's Type object, where InvokeMember takes
    // an instance.
    void* twice[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(counterClass)),
                     mono_string_new_wrapper("Twice"), mono_value_box(mono_domain_get(), singleClass, &three)};
    MonoObject* result = InvokeEngine("SetupCoroutine", "InvokeStatic", 3, twice, &thrown);
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(result, nullptr);
    // Unboxing gives a pointer to the value inside the boxed object, which is read at once: twice
    // 3 is 6.
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(result)), 6.0f);
}

TEST_F(ManagedAssembliesTest, RequiredComponentsComeFromTheClassAndItsBases)
{
    struct Case
    {
        const char* script;
        std::vector<std::string> required;
    };
    // Order and repeats count: Shooter must yield Collider first and then Camera twice, so the
    // result is a list of all requirements and not a set.
    const Case cases[] = {
        {"Player", {}},
        {"Follower", {"Camera"}},
        {"Shooter", {"Collider", "Camera", "Camera"}},
    };
    for (const Case& entry : cases)
    {
        MonoClass* klass = mono_class_from_name(m_Scripts, "", entry.script);
        ASSERT_NE(klass, nullptr) << entry.script;
        void* arguments[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(klass))};
        MonoObject* thrown = nullptr;
        MonoObject* result = InvokeEngine("AttributeHelperEngine", "GetRequiredComponents", 1, arguments, &thrown);
        ASSERT_EQ(thrown, nullptr);
        std::vector<std::string> required;
        // A null array stands for no requirements and leaves the list empty, which is what Player
        // expects.
        if (result != nullptr)
        {
            // A managed array: the header, the bounds pointer and the length, then the elements.
            const char* array = reinterpret_cast<const char*>(result);
            // On a 64-bit build the header fills bytes 0 to 15 and the bounds pointer 16 to 23, so
            // the length is read at 24 and the elements start at 32. This mirrors the runtime's
            // own array layout and must change with it.
            const std::uintptr_t length = *reinterpret_cast<const std::uintptr_t*>(array + 3 * sizeof(void*));
            MonoReflectionType* const* types =
                reinterpret_cast<MonoReflectionType* const*>(array + 4 * sizeof(void*));
            for (std::uintptr_t i = 0; i < length; ++i)
            {
                // The getter is looked up on the object's actual class, because
                // mono_runtime_invoke runs exactly the method it is given and does no virtual
                // dispatch.
                MonoMethod* getName = mono_class_get_method_from_name(
                    mono_object_get_class(reinterpret_cast<MonoObject*>(types[i])), "get_Name", 0);
                MonoObject* name = mono_runtime_invoke(getName, types[i], nullptr, &thrown);
                required.push_back(ToStdString(reinterpret_cast<MonoString*>(name)));
            }
        }
        EXPECT_EQ(required, entry.required) << entry.script;
    }
}

TEST_F(ManagedAssembliesTest, LogCallbackReachesTheScriptThatRegisteredIt)
{
    MonoObject* thrown = nullptr;
    void* log[] = {mono_string_new_wrapper("message"), mono_string_new_wrapper("trace"), nullptr};
    std::int32_t warning = 2;
    // The log type is a value type and goes in by address, while the two strings are passed as the
    // objects themselves. The variable must outlive both calls that use the array.
    log[2] = &warning;
    // Nobody listens yet: nothing happens.
    InvokeEngine("Application", "CallLogCallback", 3, log, &thrown);
    ASSERT_EQ(thrown, nullptr);

    // Registered only after the first call, since the listener stays in the shared domain from
    // here on.
    InvokeSample("LogListener", "Listen", 0, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    InvokeEngine("Application", "CallLogCallback", 3, log, &thrown);
    ASSERT_EQ(thrown, nullptr);
    MonoClass* listener = mono_class_from_name(m_Samples, "Samples", "LogListener");
    MonoString* lastLog = nullptr;
    // Static fields live in the domain's copy of the class, so they are read through the class's
    // virtual table for that domain and not through an object.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), listener),
                                mono_class_get_field_from_name(listener, "lastLog"), &lastLog);
    // The integer 2 must reach the script as the enum value named Warning, beside the two
    // unchanged texts.
    EXPECT_EQ(ToStdString(lastLog), "message|trace|Warning");
}

// Mono owns SIGSEGV while it runs: a null dereference in managed code becomes an exception.
TEST_F(ManagedAssembliesTest, ManagedNullDereferenceBecomesAnException)
{
    MonoObject* thrown = nullptr;
    MonoObject* caught = InvokeSample("Thrower", "CatchesNullReference", 0, nullptr, &thrown);
    // The script catches the exception itself, so none may reach the native caller; the returned
    // flag tells that the catch ran.
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(caught, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(caught)));
}

namespace
{
const char* FindTestPlugin(const char* name)
{
    // Static, so that the pointer handed back to the runtime stays valid after the function
    // returns.
    static const std::string plugin = TEST_NATIVE_PLUGIN;
    // Matches anywhere in the name, because the runtime may ask with a prefix or suffix added:
    // "libQuarnTestPlugin.so" gives the test library's path, while an unrelated name comes back as
    // the same pointer.
    return std::string(name).find("QuarnTestPlugin") != std::string::npos ? plugin.c_str() : name;
}

// The identity of what a descriptor refers to.
std::pair<dev_t, ino_t> DescriptorFile(int descriptor)
{
    struct stat status = {};
    fstat(descriptor, &status);
    // Device and inode together identify the open file. The descriptor number would show nothing,
    // since 1 and 2 keep their numbers while they are pointed elsewhere.
    return {status.st_dev, status.st_ino};
}
} // namespace

// A plug-in that the runtime's own search misses is asked of the engine's finder; a name
// that the finder gives back unchanged stays missing.
TEST_F(ManagedAssembliesTest, NativePluginsAreFoundThroughThePluginFinder)
{
    mono_set_find_plugin_callback(FindTestPlugin);
    MonoObject* thrown = nullptr;
    MonoObject* answer = InvokeSample("Plugins", "CallFoundPlugin", 0, nullptr, &thrown);
    MonoObject* missing = InvokeSample("Plugins", "UnknownPluginIsMissing", 0, nullptr, &thrown);
    // Removed before the assertions, because a fatal one returns at once and would leave the
    // finder in place for later tests.
    mono_set_find_plugin_callback(nullptr);
    ASSERT_EQ(thrown, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(*static_cast<std::int32_t*>(mono_object_unbox(answer)), 42);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(missing)));
}

// The runtime's output and the engine's share descriptors 1 and 2: the redirection moves
// both onto the log, and closing it gives the descriptors back.
TEST_F(ManagedAssembliesTest, RuntimeOutputFollowsTheRedirection)
{
    ScratchFolder scratch;
    const std::string log = scratch.File("output_log.txt");
    const auto outputBefore = DescriptorFile(STDOUT_FILENO);
    const auto errorBefore = DescriptorFile(STDERR_FILENO);

    quarn_mono_redirect_output(log.c_str(), log.c_str());
    // Three routes are tried in turn: a raw write, C stdio and a script. The count is the 14
    // characters of the text plus its line break.
    const ssize_t written = write(STDOUT_FILENO, "descriptor one\n", 15);
    std::fputs("standard error\n", stderr);
    void* arguments[] = {mono_string_new_wrapper("from a script\n")};
    MonoObject* thrown = nullptr;
    InvokeSample("Output", "Print", 1, arguments, &thrown);
    // Closed before the checks, so that their failure messages reach the real output and not the
    // log.
    quarn_mono_close_output();

    EXPECT_EQ(written, 15);
    EXPECT_EQ(thrown, nullptr);
    // Both descriptors lead to one log, so the exact text also shows that neither overwrote the
    // other and that the order of writing was kept.
    EXPECT_EQ(ReadFileText(log), "descriptor one\nstandard error\nfrom a script\n");
    EXPECT_EQ(DescriptorFile(STDOUT_FILENO), outputBefore);
    EXPECT_EQ(DescriptorFile(STDERR_FILENO), errorBefore);
}
