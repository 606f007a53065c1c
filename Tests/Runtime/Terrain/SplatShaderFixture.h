/*
 * Surrounds each test with the global state that splat shaders depend on. SetUp creates the device
 * first and the script mapper second, and installs the mapper in the manager context, where tests
 * can then add shaders by name. Objects made here are listed by instance ID in m_Objects, which
 * the base fixture provides. TearDown removes the mapper from the context first, runs the base
 * clean-up next and destroys the device last, so the device is still there while the base cleans
 * up.
 */
#pragma once
// Terrain tests whose materials need the splat shaders: a recording graphics device to parse
// shaders against, a script mapper of the test's own, shaders registered under the splat
// names with every splat property, and textures.

#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Tests/Runtime/Terrain/TerrainTestFixture.h"
#include "Tests/TestSupport/CapturedOutput.h"
#include "Tests/TestSupport/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>

class SplatShaderTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        // Shaders are parsed against a device's capabilities.
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, &CreateRecordingGfxDevice);
        {
            // Output is captured only until this block ends, which keeps whatever device creation
            // prints out of the test log.
            CapturedOutput quiet;
            GfxDeviceChoice choice;
            choice.rendererSetting = kGfxRendererSettingNull;
            // A failure here leaves SetUp at once, so m_Mapper stays null. GoogleTest then skips
            // the test body but still runs TearDown.
            ASSERT_TRUE(CreateGfxDevice(choice));
        }
        m_Mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(m_Mapper->GetInstanceID());
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The context holds a plain pointer, so it is cleared before the base clean-up to keep it
        // from outliving the mapper.
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        TerrainTest::TearDown();
        DestroyGfxDevice();
        // The creator registration is global, so it is taken back to keep later tests from getting
        // the recording device.
        RegisterGfxDeviceCreator(kGfxDeviceKindNull, nullptr);
    }

    // A shader of the name with every splat property; tagged with its layer count when given.
    Shader* AddShader(const std::string& name, const char* splatCount, const char* queue = "Geometry-100")
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(shader->GetInstanceID());
        // With the default queue and a count of "4" the tags read "Queue" = "Geometry-100"
        // "SplatCount" = "4". A null count leaves the second tag out altogether, which is not the
        // same as an empty one.
        std::string tags = std::string("\"Queue\" = \"") + queue + "\"";
        if (splatCount != nullptr)
            tags += std::string(" \"SplatCount\" = \"") + splatCount + "\"";
        shader->SetScriptText("Shader \"" + name +
                              "\" { Properties { _Control (\"Control\", 2D) = \"red\" {} "
                              "_Splat0 (\"0\", 2D) = \"white\" {} _Splat1 (\"1\", 2D) = \"white\" {} "
                              "_Splat2 (\"2\", 2D) = \"white\" {} _Splat3 (\"3\", 2D) = \"white\" {} "
                              "_BaseMap (\"Base\", 2D) = \"white\" {} _LightMap (\"Lightmap\", 2D) = \"black\" {} "
                              "_RealtimeFade (\"Fade\", Color) = (0,0,0,0) } "
                              "SubShader { Tags { " +
                              tags + " } Pass { } } }");
        // The shader is added to the mapper only once its text is set, so a lookup by name finds
        // one that already has its properties.
        m_Mapper->GetShaders().Add(shader, name);
        return shader;
    }

    void AddAllShaders()
    {
        // Adds nine shaders, three kinds for each of three modes. Kind 0 goes without the layer
        // count tag.
        for (int mode = 0; mode < 3; ++mode)
            for (int kind = 0; kind < 3; ++kind)
                AddShader(SplatMaterials::GetShaderName(mode, kind), kind == 0 ? nullptr : "4");
    }

    Texture2D* MakeTexture(int size)
    {
        auto* texture = static_cast<Texture2D*>(
            CreateObjectOfClass(Texture2D::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(texture->GetInstanceID());
        texture->Resize(size, size, kTexFormatARGB32, true);
        return texture;
    }

    ScriptMapper* m_Mapper = nullptr;
};
