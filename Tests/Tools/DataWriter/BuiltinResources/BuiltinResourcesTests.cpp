// The built-in resource file as the writer builds it from the project's description, read
// back the way the player reads it: the default spot cookie found by name and class, and a
// missing or wrongly classed resource refused with a message instead of a crash.

#include "External/vexil/Library/properties.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceRegistry.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TextAsset.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/PlatformDependent/Win/TemporaryFolder.h"
#include "Tests/Runtime/Misc/SettingsTestSupport.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

std::vector<std::string>& Logged()
{
    static std::vector<std::string> messages;
    return messages;
}

void RecordLog(const std::string& message, std::string&, int, std::string&, int&, int, Object*)
{
    Logged().push_back(message);
}

class BuiltinResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes are made by ID from the file; these references link their sources.
        volatile ClassCallback linkTexture = &Texture2D::RegisterClass;
        volatile ClassCallback linkText = &TextAsset::RegisterClass;
        (void)linkTexture;
        (void)linkText;
        settings_test::EnsureSettingsClassesRegistered();
        RegisterTextureDescription();
        Logged().clear();
        SetLogPreprocessCallback(&RecordLog);
        std::string error;
        ASSERT_TRUE(ReadJsonDescription(BUILTIN_RESOURCES_DESCRIPTION, m_Description, error)) << error;
        // The description names its images relative to its own folder.
        const std::filesystem::path folder = std::filesystem::path(BUILTIN_RESOURCES_DESCRIPTION).parent_path();
        for (Json& object : m_Description["files"]["quarn/quarn default resources"]["objects"])
            if (object.contains("image"))
                object["image"]["file"] = (folder / object["image"]["file"].get<std::string>()).string();
    }

    void TearDown() override
    {
        m_Manager.reset();
        SetLogPreprocessCallback(nullptr);
    }

    // Writes the description into the temporary folder and opens it as the player does.
    void WriteAndOpen(const Json& description)
    {
        std::string error;
        ASSERT_TRUE(WriteDataFolderFromJson(description, m_Folder.Path(), error, nullptr)) << error;
        m_Manager = std::make_unique<PlayerPersistentManager>();
        m_Manager->SetPathRemap(PersistentManager::kBuiltinResourcesPath,
                                m_Folder / "quarn/quarn default resources");
        m_Registry.RegisterAll();
    }

    Json m_Description;
    TemporaryFolder m_Folder;
    std::unique_ptr<PlayerPersistentManager> m_Manager;
    BuiltinResourceRegistry m_Registry;
};
} // namespace

TEST_F(BuiltinResourcesTest, TheSoftSpotCookieLoadsByNameAndClass)
{
    WriteAndOpen(m_Description);
    auto* soft = m_Registry.GetResource<Texture2D>("Soft.psd");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->GetDataWidth(), 64);
    EXPECT_EQ(soft->GetDataHeight(), 64);
    EXPECT_EQ(soft->GetSettings().m_WrapMode, 1);

    // Render settings without a cookie of their own hand spot lights this one.
    GetBuiltinResources().RegisterAll();
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    settings->Reset();
    EXPECT_EQ(settings->GetDefaultSpotCookie(), soft);
    EXPECT_TRUE(Logged().empty());
    DestroySingleObject(settings);
    DestroySingleObject(soft);
}

TEST_F(BuiltinResourcesTest, AMissingOrWronglyClassedResourceIsLoggedAndGivesNull)
{
    // The cookie's file ID holds an object of another class; the skybox shader's is empty.
    Json description = m_Description;
    Json& objects = description["files"]["quarn/quarn default resources"]["objects"];
    objects[0] = Json{{"pathID", 10001}, {"class", "TextAsset"}, {"values", {{"m_Name", "Soft.psd"}}}};
    WriteAndOpen(description);

    EXPECT_EQ(m_Registry.GetResource<Texture2D>("Soft.psd"), nullptr);
    EXPECT_EQ(m_Registry.GetResource<Texture2D>("no such resource"), nullptr);
    const std::vector<std::string> expected = {
        "The resource Soft.psd could not be loaded from the resource file!"};
    EXPECT_EQ(Logged(), expected);
}
