#pragma once
// A script domain with the field serialization test scripts, made once per test suite,
// and helpers that run one managed object's serialized fields through each back-end over
// byte vectors. Engine objects made through the fixture go with the test.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptFieldContext.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameObject;
class MonoBehaviour;
class MonoScript;

typedef std::vector<std::uint8_t> FieldBytes;

class ScriptFieldsTest : public testing::Test
{
public:
    // The top level of the object's fields.
    static ScriptFieldContext Context(MonoObject* object);

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static MonoClass* Class(const char* className);
    // A new object with its constructor run.
    static MonoObject* New(const char* className);

    // The object's fields under a root "Base" of type "Fields".
    static TypeTree Tree(MonoObject* object);
    static FieldBytes Write(MonoObject* object);
    static void ReadFast(MonoObject* object, const FieldBytes& bytes);
    static void ReadSwapped(MonoObject* object, const FieldBytes& bytes);
    static void ReadSafe(MonoObject* object, const TypeTree& stored, const FieldBytes& bytes, bool bigEndian = false);
    // The big-endian twin of native data, through the data writer.
    static FieldBytes Swap(const TypeTree& tree, const FieldBytes& native);

    // Managed calls on the object; a thrown exception fails the test.
    static MonoObject* Call(MonoObject* object, const char* method);
    static std::string CallText(MonoObject* object, const char* method);
    static int CallInt(MonoObject* object, const char* method);
    // Every field of the object as text.
    static std::string Describe(MonoObject* object);
    static MonoObject* GetObjectField(MonoObject* object, const char* field);
    static void SetObjectField(MonoObject* object, const char* field, MonoObject* value);
    static std::int32_t GetIntField(MonoObject* object, const char* field);

    MonoScript* MakeScript(const char* className);
    // A script object without a game object, its instance made for the script.
    MonoBehaviour* MakeBehaviour(const char* className);
    GameObject& MakeGameObject(const char* name);

    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;

private:
    std::vector<std::int32_t> m_Created;
};

// Node helpers for type tree expectations.
const TypeTree* FindChild(const TypeTree& parent, const char* name);
std::vector<std::string> ChildNamesAndTypes(const TypeTree& node);
// The element node of an array field ("vector" or a class name) below its "Array".
const TypeTree* ArrayElement(const TypeTree& field);
