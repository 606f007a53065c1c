// The stored form of cameras, lights, render settings, render layers and the scene's
// own classes, node by node: type names, field names, order, versions, flags and
// alignment marks as data files hold them.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Pipeline.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The behaviour part that every component below starts with.
const std::string kBehaviourFields = R"(
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1 align
)";

// The shared string supplies the newline after the header. It also ends in one while the raw
// string starts with one, so an empty line stands between the parts. Names that contain spaces are
// quoted. kBehaviourFields must stay defined above this line, because the globals of one source
// file are initialised in order of definition.
const std::string kCameraForm = "Camera Base version=2" + kBehaviourFields + R"(
  "unsigned int" m_ClearFlags flags=0x800
  ColorRGBA m_BackGroundColor flags=0x800
  Rectf m_NormalizedViewPortRect version=2
  float "near clip plane"
  float "far clip plane"
  float "field of view" flags=0x800
  bool orthographic align
  float "orthographic size"
  float m_Depth
  BitField m_CullingMask version=2
  PPtr<RenderTexture> m_TargetTexture
)";

// m_Type occurs twice: at the first level it belongs to the light, and one level deeper to
// ShadowSettings. Only the indentation tells the two apart, so it is part of the expected form.
const std::string kLightForm = "Light Base version=2" + kBehaviourFields + R"(
  int m_Type flags=0x800
  ColorRGBA m_Color flags=0x800
  bool m_Attenuate align
  float m_Intensity
  float m_Range flags=0x800
  float m_SpotAngle flags=0x800
  ShadowSettings m_Shadows
    int m_Type flags=0x800
    int m_Resolution
    float m_Strength
    int m_Projection
    float m_ConstantBias
    float m_ObjectSizeBias
  PPtr<Texture> m_Cookie
  bool m_DrawHalo flags=0x800 align
  PPtr<Flare> m_Flare
  int m_RenderMode
  BitField m_CullingMask version=2
)";

// No behaviour part here: the fields start with the object's name. The element of m_Elements is
// described once, as the node data, with its own fields one level below it.
const char* const kFlareForm = R"(
Flare Base
  string m_Name flags=1 align
  PPtr<Texture> m_FlareTexture flags=0x800
  int m_TextureLayout flags=0x800
  vector m_Elements flags=0x800
    FlareElement data
      "unsigned int" m_ImageIndex flags=0x800
      float m_Position flags=0x800
      float m_Size flags=0x800
      ColorRGBA m_Color flags=0x800
      bool m_UseLightColor
      bool m_Rotate
      bool m_Zoom
      bool m_Fade
  bool m_UseFog
)";

const std::string kLensFlareForm = "LensFlare Base" + kBehaviourFields + R"(
  PPtr<Flare> m_Flare flags=0x800
  ColorRGBA m_Color flags=0x800
  float m_Brightness
  bool m_Directional
)";

// The version mark sits on the m_Color field and not on the root, unlike the forms of Camera and
// Light.
const std::string kHaloForm = "Halo Base" + kBehaviourFields + R"(
  ColorRGBA m_Color version=2 flags=0x800
  float m_Size flags=0x800
)";

// Starts directly with its settings, with neither m_GameObject nor m_Enabled.
const char* const kRenderSettingsForm = R"(
RenderSettings Base
  bool m_Fog flags=0x800 align
  ColorRGBA m_FogColor flags=0x800
  float m_FogDensity flags=0x800
  ColorRGBA m_AmbientLight flags=0x800
  PPtr<Material> m_SkyboxMaterial flags=0x800
  float m_HaloStrength
  float m_FlareStrength
  PPtr<Texture2D> m_HaloTexture
  PPtr<Texture2D> m_SpotCookie
)";

const std::string kSkyboxForm = "Skybox Base" + kBehaviourFields + R"(
  PPtr<Material> m_CustomSkybox flags=0x800
)";

// Spelled out because it has the m_GameObject line of kBehaviourFields but no m_Enabled.
const char* const kPipelineForm = R"(
Pipeline Base
  PPtr<GameObject> m_GameObject flags=0x10061
)";

// Managers that store nothing: the scene registry names its own class, the others are
// stored as bare global or level managers.
const char* const kSceneForm = "Scene Base";
const char* const kRenderManagerForm = "GlobalGameManager Base";
// Two rows below share this form, PipelineManager and HaloManager, so a change to it affects both.
const char* const kPipelineManagerForm = "GameManager Base";

class CameraSerializedFormTest : public RendererSceneTest
{
};
} // namespace

TEST_F(CameraSerializedFormTest, EveryClassBuildsTheTreeOfItsStoredForm)
{
    struct Row
    {
        const char* name;
        int classID;
        // Held as a std::string because some rows join their table from parts; a plain pointer
        // into such a temporary would dangle once the row is built.
        std::string table;
    };
    const Row rows[] = {
        {"Camera", Camera::kClassID, kCameraForm},
        {"Light", Light::kClassID, kLightForm},
        {"RenderSettings", RenderSettings::kClassID, kRenderSettingsForm},
        {"Skybox", Skybox::kClassID, kSkyboxForm},
        {"Pipeline", Pipeline::kClassID, kPipelineForm},
        {"Scene", Scene::kClassID, kSceneForm},
        {"RenderManager", RenderManager::kClassID, kRenderManagerForm},
        {"PipelineManager", PipelineManager::kClassID, kPipelineManagerForm},
        {"Flare", Flare::kClassID, kFlareForm},
        {"LensFlare", LensFlare::kClassID, kLensFlareForm},
        {"FlareLayer", FlareLayer::kClassID, "FlareLayer Base" + kBehaviourFields},
        {"Halo", Halo::kClassID, kHaloForm},
        {"HaloLayer", HaloLayer::kClassID, "HaloLayer Base" + kBehaviourFields},
        {"HaloManager", HaloManager::kClassID, kPipelineManagerForm},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // An EXPECT and not an ASSERT, so a class that differs does not hide the result of the
        // rows after it. The trace above names the row that failed.
        EXPECT_TRUE(NewObjectMatchesTable(row.classID, row.table));
    }
}
