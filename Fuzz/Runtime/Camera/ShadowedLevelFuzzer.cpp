// Builds a level from mutated bytes, with the quality level's shadow values, cameras,
// shadow-casting lights, boxes of the built-in diffuse shader (which casts and receives
// shadows) and projectors in each stored form, and renders one frame on Mesa's software
// rasterizer at 64 × 64 pixels through framebuffer objects (so that point lights render
// cube maps too). Nothing may crash, hang, leak or hit undefined behaviour; after the
// frame every shadow texture is back with the render-texture manager and no shadow keyword
// but "SHADOWS_OFF" is left enabled.

#include "Fuzz/Runtime/Camera/ShadowedLevelFuzzTarget.h"
#include "Fuzz/Runtime/GfxDevice/opengl/GLFuzzDevice.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ShaderKeywords.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/RenderRegistry/Scene.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Camera/StoredProjectorForms.h"
#include "Tests/Runtime/Camera/TestBoxRenderer.h"
#include "Tests/Runtime/Serialize/TransferTestSupport.h"
#include "Tools/DataWriter/Shader/ShaderFileText.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/RenderFuzzManagers.h"
#include "Tools/fuzz/SceneFuzzRecords.h"
#include "Tools/fuzz/SceneFuzzSetUp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Bounds the work of one input. Quality records count too, so 16 of them leave no room for an
// object.
constexpr int kMaxRecords = 16;
constexpr int kWindowSize = 64;
// Component fields are read without their game object reference.
constexpr int kSkipGameObject = 0x2;

// Adds the projector's tint where a receiver lies inside its frustum.
const char* const kProjectedShader = R"(Shader "Fuzz/Projected" {
  SubShader {
    Pass {
      Blend One One
      ZWrite Off
      SetTexture [_ShadowTex] { Matrix [_Projector] Combine texture }
    }
  }
})";

// Both materials are made once in LLVMFuzzerInitialize and shared by all runs. The clean-up of a
// run destroys its game objects and managers, and must leave these alone.
Material* gDiffuse = nullptr;
Material* gProjected = nullptr;

// The shader texts do not depend on the fuzzed bytes, so a failure to parse one is a broken set-up
// and stops the process at once.
Material* MaterialFromText(const std::string& text)
{
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (!shader->SetScriptText(text))
        std::abort();
    return Material::CreateWithShader(shader, 0);
}

// Quality records never get here, as the caller handles them first. The default covers the three
// projector kinds, 4 to 6; a new kind needs its own case, or it is created as a Projector.
int ClassOfKind(std::uint8_t kind)
{
    switch (kind)
    {
    case kShadowedLevelCamera:
        return Camera::kClassID;
    case kShadowedLevelLight:
        return Light::kClassID;
    case kShadowedLevelBox:
        return TestBoxRenderer::kClassID;
    default:
        return Projector::kClassID;
    }
}

// A projector's fields in one of its stored forms.
void ReadProjector(std::uint8_t kind, Projector& projector, const SceneFuzzRecord& record)
{
    if (kind == kShadowedLevelProjector)
    {
        ReadSceneFuzzFields(projector, record.bytes, record.length, kSkipGameObject);
        return;
    }
    // The two older forms are read through the type tree of the struct that describes their
    // layout, which lets the reader match stored fields to those of today's Projector. The current
    // form above needs no tree.
    const Bytes bytes(record.bytes, record.bytes + record.length);
    if (kind == kShadowedLevelProjectorVersion1)
        ReadObjectSafe(TreeOf<StoredProjectorVersion1>(), bytes, projector, kSkipGameObject);
    else
        ReadObjectSafe(TreeOf<StoredProjectorOldNames>(), bytes, projector, kSkipGameObject);
}

// The box's six faces as quads of its half size.
void DrawBox(TestBoxRenderer& box, int)
{
    const Vector3f e = box.localBounds.m_Extent;
    static constexpr float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads);
    for (const auto& n : kFaces)
    {
        device.ImmediateNormal(n[0], n[1], n[2]);
        // Two axes across the face.
        const int axis = n[0] != 0 ? 0 : (n[1] != 0 ? 1 : 2);
        // The remaining two axes follow in cyclic order. For the -y face of a box with half size
        // (1, 2, 3), axis is 1, u is 2 and v is 0: y stays at -2 while z runs over ±3 and x over
        // ±1.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner)
        {
            float p[3] = {};
            p[axis] = n[axis] * (&e.x)[axis];
            // Corners 0 to 3 have the (u, v) signs (-,-), (+,-), (+,+), (-,+), which walks round
            // the edge of the face. A quad needs that order; row by row it would cross itself.
            p[u] = ((corner == 1 || corner == 2) ? 1.0f : -1.0f) * (&e.x)[u];
            p[v] = (corner >= 2 ? 1.0f : -1.0f) * (&e.x)[v];
            device.ImmediateVertex(p[0], p[1], p[2]);
        }
    }
    device.ImmediateEnd();
}
} // namespace

// libFuzzer calls this once, before the first input. The device, the render buffer manager and the
// materials made here outlive each run, whereas the level and its managers are built anew for
// every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yes", 1);
    StartSceneFuzzing();
    glfuzz::Device(kWindowSize);
    InitializeRenderBufferManager();
    std::string text;
    std::string error;
    if (!ReadShaderFileText(BUILTIN_NORMAL_DIFFUSE_SHADER, text, error))
        std::abort();
    gDiffuse = MaterialFromText(text);
    gProjected = MaterialFromText(kProjectedShader);
    // The hook is static, so one assignment serves each box of each run; DrawBox finds the size in
    // the box's own bounds.
    TestBoxRenderer::onRender = &DrawBox;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RenderManager* manager = MakeRenderFuzzManagers(kWindowSize, kWindowSize).renderManager;
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    quality->Reset();
    SetManagerInContext(ManagerContext::kQualitySettings, quality);
    QualitySetting& level = quality->GetLevel(quality->GetCurrentIndex());
    // Starting values for an input that has no quality record, or one too short to reach these
    // fields.
    level.shadows = 2;
    level.pixelLightCount = 4;

    std::vector<std::int32_t> created;
    std::size_t at = 0;
    SceneFuzzRecord record;
    for (int count = 0; count < kMaxRecords && NextSceneFuzzRecord(data, size, at, kShadowedLevelRecordKinds, record);
         ++count)
    {
        const std::uint8_t kind = record.kind;
        if (kind == kShadowedLevelQuality)
        {
            // Filled from the current level first, so a short record changes only its leading
            // fields: 8 bytes set shadows and shadowResolution and keep the rest. A later record
            // builds on an earlier one, and the final values hold for the whole frame, wherever
            // the records stand among the objects.
            ShadowedLevelQuality values{level.shadows, level.shadowResolution, level.shadowCascades,
                                        level.shadowDistance, level.pixelLightCount};
            std::memcpy(&values, record.bytes, std::min(record.length, sizeof(values)));
            level.shadows = values.shadows;
            level.shadowResolution = values.shadowResolution;
            level.shadowCascades = values.shadowCascades;
            level.shadowDistance = values.shadowDistance;
            // Every pixel light is a pass over every receiver: a few keep a run short.
            level.pixelLightCount = std::clamp(values.pixelLightCount, 0, 4);
            continue;
        }
        // Takes the position off the front of the record, leaving the rest for the reads below. A
        // box gives up a second vector, its half size, before its stored fields are read, so this
        // order has to match the seed writer's.
        const Vector3f position = TakeSceneFuzzPosition(record);
        GameObject& gameObject = CreateGameObject("Fuzz", "Transform", nullptr);
        // Inserting at the front makes the clean-up run from the newest object to the oldest. IDs
        // are kept instead of pointers, so an object that is already gone can be noticed.
        created.insert(created.begin(), gameObject.GetInstanceID());
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        Vector3f half{0.5f, 0.5f, 0.5f};
        if (kind == kShadowedLevelBox)
            half = TakeSceneFuzzPosition(record);
        auto* component =
            static_cast<Component*>(CreateObjectOfClass(ClassOfKind(kind), 0, nullptr, ObjectCreationMode::Registered));
        // Has to come before the stored fields are read, since afterwards it would overwrite them
        // with defaults.
        component->Reset();
        // This comparison, repeated below, relies on the projector kinds being the last values of
        // the enum.
        if (kind >= kShadowedLevelProjector)
            ReadProjector(kind, *static_cast<Projector*>(component), record);
        else
            ReadSceneFuzzFields(*component, record.bytes, record.length, kSkipGameObject);
        // Runs on the freshly read fields before the component joins its game object and awakes,
        // so that any correction is already in place by then.
        component->CheckConsistency();
        gameObject.AddComponentInternal(component);
        if (kind == kShadowedLevelBox)
        {
            auto& box = *static_cast<TestBoxRenderer*>(component);
            // Bounds and material are set after the read, so mutated renderer fields cannot
            // replace them: the box is centred on its object and has exactly one material, the
            // diffuse one.
            box.localBounds = AABB{Vector3f::zero, half};
            box.SetMaterialCount(1);
            box.SetMaterial(0, PPtr<Material>(gDiffuse));
        }
        else if (kind >= kShadowedLevelProjector)
            static_cast<Projector*>(component)->SetMaterialInstanceID(gProjected->GetInstanceID());
        gameObject.Activate(0);
        component->AwakeAfterLoad(AwakeMode::FromFile);
    }

    // Pending renderer changes are applied before any camera draws, so the frame sees the boxes
    // where the records put them.
    UpdateChangedRenderers();
    manager->RenderOffscreenCameras();
    manager->RenderOnscreenCameras();
    // No render texture may stay active past the run; the count of taken buffers is checked right
    // after.
    RenderTexture::SetActive(nullptr, -1, 0);
    FUZZ_CHECK(GetRenderBufferManager()->GetTakenCount() == 0);
    const std::uint64_t keywords = GetEnabledShaderKeywords();
    // The enabled keywords form a 64-bit mask with one bit per keyword index: index 5 is tested by
    // shifting right by 5 and keeping the lowest bit.
    const auto enabled = [keywords](const char* name) { return ((keywords >> GetShaderKeywordIndex(name)) & 1) != 0; };
    for (const char* keyword : {"SHADOWS_NATIVE", "SHADOWS_CUBE", "SHADOWS_SCREEN", "SHADOWS_PCF4"})
        FUZZ_CHECK(!enabled(keyword));
    DisableAllVertexLights();

    // An ID that no longer resolves gives null and is skipped. The objects go first, while the
    // managers destroyed below still exist.
    for (std::int32_t id : created)
        if (auto* gameObject = dynamic_cast<GameObject*>(FindLoadedObjectByInstanceID(id)))
            DestroyGameObjectHierarchyImmediate(*gameObject);
    DestroySceneFuzzManagers({ManagerContext::kQualitySettings, ManagerContext::kRenderSettings,
                              ManagerContext::kRenderManager, ManagerContext::kScene});
    // This state is not tied to a level's objects or managers. Left as it is, it would carry over
    // to the next input and make a result depend on the inputs run before it.
    Light::ResetEnabledLightKeyword();
    return 0;
}
