#pragma once
// A script domain with the engine assembly and the test scripts that call into the engine,
// made once per test suite, and helpers to call those scripts.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The engine's classes, message numbers and default tags, set up once for the process.
void EnsureEngineObjectModel();

class BindingScriptsTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    MonoImage* ScriptsImage() const;
    MonoImage* EngineImage() const;

    // Calls a static method of a "BindingScripts" class; an exception fails the test.
    MonoObject* Call(const char* className, const char* method, std::initializer_list<void*> arguments = {});
    std::string CallForString(const char* className, const char* method, std::initializer_list<void*> arguments = {});
    template <class T>
    T CallFor(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        MonoObject* result = Call(className, method, arguments);
        EXPECT_NE(result, nullptr) << className << "." << method;
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T();
    }

    static MonoString* Text(const std::string& text) { return StdStringToScriptString(text); }

    static std::unique_ptr<MonoManager> s_Manager;
    static int s_ReloadResult;
};
