#pragma once
// A built-in resource file of a test suite's own: the shaders it names are written with the
// data writer into a temporary data folder, which a persistent manager of the suite's own
// reads as the player reads its built-in resources. Made once, before the suite's first test
// (after the classes are registered); removed with every resource it loaded at the suite's
// end. The engine's registry of built-in resources is registered afresh for the file's
// persistent manager and put back as it was on removal: instance IDs that an earlier
// suite's manager gave would find nothing in this one.

#include "PlatformDependent/Win/FilePaths.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataWriter/DataFolderWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct BuiltinShaderSource
{
    std::int32_t fileID;
    // The name the engine finds the shader by.
    const char* name;
    // The shader's text file.
    const char* path;
};

class BuiltinShaderFile
{
public:
    bool IsWritten() const { return m_Persistent != nullptr; }

    void Write(std::initializer_list<BuiltinShaderSource> shaders)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "builtin-resources-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        m_PreviousBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder);
        m_Persistent = new PlayerPersistentManager();
        m_Persistent->SetPathRemap(PersistentManager::kBuiltinResourcesPath, kBuiltinFile);

        DataFolderWriter writer;
        SerializedFileWriter& file = writer.AddFile(kBuiltinFile);
        std::vector<Shader*> sources;
        for (const BuiltinShaderSource& builtin : shaders)
        {
            std::ifstream in(builtin.path);
            auto* shader =
                static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
            shader->SetName(builtin.name);
            EXPECT_TRUE(shader->SetScriptText(std::string{std::istreambuf_iterator<char>(in), {}})) << builtin.path;
            file.AddObject(*shader, builtin.fileID);
            sources.push_back(shader);
        }
        std::string error;
        EXPECT_TRUE(writer.Write(m_Folder, error)) << error;
        for (Shader* shader : sources)
            DestroySingleObject(shader);
        m_PreviousRegistry = std::exchange(GetBuiltinResources(), BuiltinResourceRegistry());
        GetBuiltinResources().RegisterAll();
    }

    void Remove()
    {
        if (m_Persistent == nullptr)
            return;
        for (const auto& [name, resource] : GetBuiltinResources().GetResources())
            if (Object* loaded = FindLoadedObjectByInstanceID(resource.instanceID))
                DestroySingleObject(loaded);
        GetBuiltinResources() = std::move(m_PreviousRegistry);
        delete m_Persistent;
        m_Persistent = nullptr;
        SetBaseFolder(m_PreviousBaseFolder);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

private:
    static constexpr const char* kBuiltinFile = "quarn/quarn default resources";
    std::string m_Folder;
    std::string m_PreviousBaseFolder;
    PlayerPersistentManager* m_Persistent = nullptr;
    BuiltinResourceRegistry m_PreviousRegistry;
};
