/*
 * Loads one script domain for the whole suite and runs the serialized fields of a managed object
 * through the engine's writers, readers and type tree builder. Every transfer ends in
 * TransferScriptFields with a context built from the object's own class, so the back-ends differ
 * just in the transfer object they pass. The context and the class lookups depend on the manager
 * that SetUpTestSuite creates, so nothing here works before it has run. Engine objects made by the
 * helpers are recorded by instance ID and destroyed in TearDown. Lookup and call helpers report
 * problems as non-fatal expectations, so a test goes on after them.
 */
#include "Tests/Runtime/Mono/ScriptFieldsFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingValues.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/FastBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tools/DataWriter/StoredByteLayout.h"

namespace
{
// Position of the test scripts in the lists given to SetAssemblyNames: the engine is 0, an empty
// slot is 1 and the scripts are 2. Change the lists and this together.
constexpr std::size_t kFieldScriptsAssemblyIndex = 2;
// Used both when the assembly is registered and when MakeScript names a script's assembly; the two
// have to agree.
constexpr const char* kFieldScriptsIdentifier = "Assembly - FieldScripts.dll";

// Streamed data carries no names or types, so the bytes must come from the same fields in the same
// order. The cache needs a vector it may modify, hence the copy, which is declared first so that
// it outlives the cache and the reader.
template <class Reader>
void ReadStreamedFields(MonoObject* object, const FieldBytes& bytes)
{
    FieldBytes copy = bytes;
    VectorCache cache(copy);
    Reader reader;
    reader.GetCachedReader().Init(cache, 0, static_cast<std::int64_t>(copy.size()));
    TransferScriptFields(ScriptFieldsTest::Context(object), reader);
    reader.GetCachedReader().End();
}

// Returns null after reporting an unknown name, so callers must test the result before using it.
MonoClassField* FieldNamed(MonoObject* object, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}
} // namespace

std::unique_ptr<MonoManager> ScriptFieldsTest::s_Manager;
int ScriptFieldsTest::s_ReloadResult = -1;

void ScriptFieldsTest::SetUpTestSuite()
{
    EnsureEngineObjectModel();
    s_Manager = std::make_unique<MonoManager>();
    s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/FieldScripts.dll"},
                                {kEngineAssemblyIdentifier, "", kFieldScriptsIdentifier});
    DynamicBitset mask(3);
    mask.SetAll(true);
    // Slot 1 has no assembly behind its empty name, so it is left out of the reload.
    mask.Reset(1);
    s_ReloadResult = s_Manager->ReloadAssembly(mask);
}

void ScriptFieldsTest::TearDownTestSuite()
{
    s_Manager.reset();
}

void ScriptFieldsTest::SetUp()
{
    ASSERT_EQ(s_ReloadResult, kReloadAllAssembliesLoaded);
    ASSERT_NE(s_Manager->GetScriptImage(kFieldScriptsAssemblyIndex), nullptr);
}

void ScriptFieldsTest::TearDown()
{
    DestroyTestObjects(m_Created);
}

MonoClass* ScriptFieldsTest::Class(const char* className)
{
    MonoClass* klass = mono_class_from_name(s_Manager->GetScriptImage(kFieldScriptsAssemblyIndex), "", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass;
}

// mono_object_new just allocates zeroed memory. The constructor has to run separately, or the
// field initializers that tests rely on as defaults would be missing.
MonoObject* ScriptFieldsTest::New(const char* className)
{
    MonoObject* object = mono_object_new(mono_domain_get(), Class(className));
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    EXPECT_EQ(exception, nullptr) << className;
    return object;
}

// The class is that of the object at run time, and whether non-public fields take part is worked
// out from that class.
ScriptFieldContext ScriptFieldsTest::Context(MonoObject* object)
{
    ScriptFieldContext context;
    context.object = object;
    context.klass = mono_object_get_class(object);
    context.classCache = &s_Manager->GetManagedClassCache();
    context.serializeNonPublic = HasSerializePrivateVariables(context.klass, *context.classCache);
    return context;
}

TypeTree ScriptFieldsTest::Tree(MonoObject* object)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    // ReadSafe opens a field with this same name and type before it looks at the children, so the
    // two places must stay alike.
    builder.BeginField("Base", "Fields", nullptr, 0);
    TransferScriptFields(Context(object), builder);
    builder.EndField();
    return tree;
}

// No root field is opened here, so the data of the first serialized field starts at byte 0. Tests
// that look at fixed offsets count on that.
FieldBytes ScriptFieldsTest::Write(MonoObject* object)
{
    FieldBytes bytes;
    VectorCache cache(bytes);
    BinaryWrite writer;
    writer.GetCachedWriter().Init(cache, 0);
    TransferScriptFields(Context(object), writer);
    writer.GetCachedWriter().End();
    return bytes;
}

void ScriptFieldsTest::ReadFast(MonoObject* object, const FieldBytes& bytes)
{
    ReadStreamedFields<FastBinaryRead>(object, bytes);
}

void ScriptFieldsTest::ReadSwapped(MonoObject* object, const FieldBytes& bytes)
{
    ReadStreamedFields<FastBinaryReadSwapped>(object, bytes);
}

void ScriptFieldsTest::ReadSafe(MonoObject* object, const TypeTree& stored, const FieldBytes& bytes, bool bigEndian)
{
    FieldBytes copy = bytes;
    VectorCache cache(copy);
    SafeBinaryRead reader;
    reader.Init(cache, stored, 0, static_cast<std::int64_t>(copy.size()), bigEndian ? static_cast<std::uint32_t>(kSwapEndianess) : 0u);
    // If the stored root does not match, the object is left as it was, and EndField is skipped
    // because no field was opened.
    if (reader.BeginField("Base", "Fields", nullptr) != SafeBinaryRead::kNotFound)
    {
        TransferScriptFields(Context(object), reader);
        reader.EndField();
    }
    reader.GetCachedReader().End();
}

// The tree is needed because the bytes alone do not show where one value ends. On a little-endian
// machine the int 250 is stored as FA 00 00 00 and comes out as 00 00 00 FA.
FieldBytes ScriptFieldsTest::Swap(const TypeTree& tree, const FieldBytes& native)
{
    FieldBytes swapped;
    std::string error;
    EXPECT_TRUE(SwapStoredByteOrder(tree, native, swapped, error)) << error;
    return swapped;
}

// Finds methods without parameters. A null result can mean a missing method, a thrown exception or
// simply a void method; the first two have already failed an expectation.
MonoObject* ScriptFieldsTest::Call(MonoObject* object, const char* method)
{
    MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(object), method, 0);
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(found, object, nullptr, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

std::string ScriptFieldsTest::CallText(MonoObject* object, const char* method)
{
    return ToStdString(reinterpret_cast<MonoString*>(Call(object, method)));
}

int ScriptFieldsTest::CallInt(MonoObject* object, const char* method)
{
    MonoObject* boxed = Call(object, method);
    // Unboxing gives a pointer into the boxed object, so the value is copied out at once. The odd
    // fallback number makes a missing result stand out from real ones.
    return boxed != nullptr ? *static_cast<std::int32_t*>(mono_object_unbox(boxed)) : -12345;
}

std::string ScriptFieldsTest::Describe(MonoObject* object)
{
    MonoMethod* dump = FindMethod(s_Manager->GetScriptImage(kFieldScriptsAssemblyIndex), "", "Dump", "Of", 1);
    EXPECT_NE(dump, nullptr);
    if (dump == nullptr)
        return "";
    // The object is a reference argument, so the array holds the pointer itself and not its
    // address.
    void* arguments[] = {object};
    MonoObject* exception = nullptr;
    return ToStdString(reinterpret_cast<MonoString*>(InvokeStatic(dump, arguments, &exception)));
}

// Getting and setting differ in Mono: the getter writes the reference through an address, while
// the setter below takes the object pointer directly, with null clearing the field.
MonoObject* ScriptFieldsTest::GetObjectField(MonoObject* object, const char* field)
{
    MonoObject* value = nullptr;
    if (MonoClassField* found = FieldNamed(object, field))
        mono_field_get_value(object, found, &value);
    return value;
}

void ScriptFieldsTest::SetObjectField(MonoObject* object, const char* field, MonoObject* value)
{
    if (MonoClassField* found = FieldNamed(object, field))
        mono_field_set_value(object, found, value);
}

// Mono copies as many bytes as the field's type has, so the field must not be wider than 32 bits.
// An unknown name gives 0.
std::int32_t ScriptFieldsTest::GetIntField(MonoObject* object, const char* field)
{
    std::int32_t value = 0;
    if (MonoClassField* found = FieldNamed(object, field))
        mono_field_get_value(object, found, &value);
    return value;
}

// Name, class name and assembly are set before AwakeAfterLoad, so that they are in place when the
// script is woken as if loaded from a file.
MonoScript* ScriptFieldsTest::MakeScript(const char* className)
{
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    script->SetName(className);
    script->SetScriptClassName(className);
    script->SetAssemblyIdentifier(kFieldScriptsIdentifier);
    script->AwakeAfterLoad(AwakeMode::FromFile);
    m_Created.push_back(script->GetInstanceID());
    return script;
}

MonoBehaviour* ScriptFieldsTest::MakeBehaviour(const char* className)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectOfClass(MonoBehaviour::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    // Recorded before the script is attached, so the behaviour is cleaned up even if a later step
    // fails. MakeScript adds its own object to the same list.
    m_Created.push_back(behaviour->GetInstanceID());
    behaviour->SetScript(PPtr<MonoScript>(MakeScript(className)));
    EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
    return behaviour;
}

GameObject& ScriptFieldsTest::MakeGameObject(const char* name)
{
    GameObject& gameObject = CreateGameObject(name, nullptr);
    m_Created.push_back(gameObject.GetInstanceID());
    return gameObject;
}

// Looks at direct children and returns the first match or null. The pointer leads into the parent,
// so the tree has to stay alive while it is used.
const TypeTree* FindChild(const TypeTree& parent, const char* name)
{
    for (const TypeTree& child : parent.children)
    {
        if (child.m_Name == name)
            return &child;
    }
    return nullptr;
}

// Joins name and type with a space, so an int field called small becomes "small int", in the order
// of the tree.
std::vector<std::string> ChildNamesAndTypes(const TypeTree& node)
{
    std::vector<std::string> names;
    for (const TypeTree& child : node.children)
        names.push_back(child.m_Name + " " + child.typeName);
    return names;
}

// Goes down two levels, to "Array" and then "data", and gives null if either is absent.
const TypeTree* ArrayElement(const TypeTree& field)
{
    const TypeTree* array = FindChild(field, "Array");
    return array != nullptr ? FindChild(*array, "data") : nullptr;
}
