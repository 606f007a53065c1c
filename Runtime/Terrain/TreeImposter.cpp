#include "Runtime/Terrain/TreeImposter.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/VertexLights.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshDrawing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptPassHooks.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr float kImposterTwoPi = 6.2831855f;
constexpr float kImposterRadToDeg = 57.295776f;
// Hide flags: the texture survives scene changes; the camera's game object is also hidden.
constexpr int kImposterTextureHideFlags = 4;
constexpr int kImposterCameraHideFlags = 13;
// Rendered with the target set and the render state left as the camera set it up.
constexpr int kImposterRenderFlags =
    RenderManagerCamera::kRenderFlagSetRenderTarget | RenderManagerCamera::kRenderFlagDontRestoreRenderState;
const ColorRGBAf kImposterBackground{0.2f, 0.2f, 0.2f, 0.0f};
// Widths are only compared with 2048, so a far larger total is as good as any.
constexpr float kLargestLaidOutWidth = 1073741824.0f;

// The power of two nearest to width (the larger one on a tie), at least 1.
int NearestPowerOfTwo(int width)
{
    int larger = 1;
    while (larger < width && larger < (1 << 30))
        larger <<= 1;
    const int smaller = larger / 2;
    if (smaller > 0 && width - smaller < larger - width)
        return smaller;
    return larger;
}

// An aspect that cannot be laid out (negative or not finite) takes no room.
float UsableAspect(float aspect)
{
    return std::isfinite(aspect) && aspect > 0.0f ? aspect : 0.0f;
}

Transform* TransformOf(Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}
} // namespace

float DeltaAngleRad(float a, float b)
{
    float r = b - a;
    r -= std::floor(r / kImposterTwoPi) * kImposterTwoPi;
    if (r > kImposterTwoPi * 0.5f)
        return r - kImposterTwoPi;
    return r;
}

TreeImposter::Layout TreeImposter::ComputeLayout(const std::vector<float>& aspects)
{
    Layout layout;
    float total = 0.0f;
    for (float aspect : aspects)
        total += static_cast<float>(kCellHeight) * UsableAspect(aspect) + 1.0f;
    const float rounded = std::round(std::fmin(total, kLargestLaidOutWidth));
    const int width = static_cast<int>(rounded);
    layout.textureWidth = std::min(NearestPowerOfTwo(width), kMaxTextureWidth);

    const float texel = 1.0f / static_cast<float>(layout.textureWidth);
    float x = 0.0f;
    layout.cells.reserve(aspects.size());
    for (float aspect : aspects)
    {
        const float share = static_cast<float>(kCellHeight) * UsableAspect(aspect) / total;
        Rectf cell;
        cell.x = x + texel;
        cell.y = 0.0f;
        // A prototype without width keeps an empty cell rather than a negative one.
        cell.width = std::fmax(share - 2.0f * texel, 0.0f);
        cell.height = 1.0f;
        layout.cells.push_back(cell);
        x += share;
    }
    return layout;
}

bool TreeImposter::IsSupported()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.hasVertexPrograms;
}

TreeImposter::TreeImposter(const TreeDatabase& database)
    : m_Database(&database), m_ViewPitch(std::numeric_limits<float>::infinity()),
      m_ViewYaw(std::numeric_limits<float>::infinity())
{
    m_ViewMatrix.SetIdentity();
    if (!IsSupported())
        return;
    m_Enabled = true;
    std::vector<float> aspects;
    aspects.reserve(database.GetPrototypes().size());
    for (const TreeRenderPrototype& prototype : database.GetPrototypes())
        aspects.push_back(prototype.treeAspectRatio);
    Layout layout = ComputeLayout(aspects);
    m_TextureWidth = layout.textureWidth;
    m_Cells = std::move(layout.cells);
    CreateTexture();
    CreateCamera();
}

TreeImposter::~TreeImposter()
{
    if (GameObject* cameraObject = m_CameraObject)
        DestroySingleObject(cameraObject);
    if (RenderTexture* texture = m_Texture)
        DestroySingleObject(texture);
}

void TreeImposter::CreateTexture()
{
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    if (texture == nullptr)
        return;
    texture->SetHideFlags(kImposterTextureHideFlags);
    texture->SetWidth(m_TextureWidth);
    texture->SetHeight(kCellHeight);
    texture->SetColorFormat(0);
    // 16-bit depth.
    texture->SetDepthFormat(1);
    texture->SetIsCubemap(false);
    texture->SetName("Tree Imposter Texture");
    texture->SetIsPowerOfTwo(true);
    // Mip maps where the device makes them; the bias keeps far billboards sharp.
    texture->SetMipMap(true);
    texture->SetMipMapBias(-1.0f);
    m_Texture = texture;
}

void TreeImposter::CreateCamera()
{
    GameObject& gameObject = CreateGameObject("Imposter Camera", "Camera", nullptr);
    m_CameraObject = &gameObject;
    auto* camera = static_cast<Camera*>(gameObject.GetComponentByClassID(Camera::kClassID));
    if (camera != nullptr)
    {
        camera->SetTargetTexture(m_Texture);
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(kImposterBackground);
        camera->SetOrthographic(true);
        // It draws no scene objects: only what the imposter draws itself.
        camera->SetCullingMask(0);
        // It renders only when asked, never with the other cameras.
        camera->SetEnabled(false);
        m_Camera = camera;
    }
    gameObject.SetHideFlags(kImposterCameraHideFlags);
}

RenderTexture* TreeImposter::GetTexture() const
{
    return m_Texture;
}

Camera* TreeImposter::GetCamera() const
{
    return m_Camera;
}

bool TreeImposter::GetCell(int prototype, Rectf& rect) const
{
    if (prototype < 0 || static_cast<std::size_t>(prototype) >= m_Cells.size())
        return false;
    rect = m_Cells[static_cast<std::size_t>(prototype)];
    return true;
}

Vector3f TreeImposter::GetCameraRight() const
{
    return {m_ViewMatrix.Get(0, 0), m_ViewMatrix.Get(1, 0), m_ViewMatrix.Get(2, 0)};
}

Vector3f TreeImposter::GetCameraUp() const
{
    return {m_ViewMatrix.Get(0, 1), m_ViewMatrix.Get(1, 1), m_ViewMatrix.Get(2, 1)};
}

void TreeImposter::InvalidateImposters()
{
    m_ViewPitch = std::numeric_limits<float>::infinity();
    m_ViewYaw = std::numeric_limits<float>::infinity();
}

bool TreeImposter::NeedsRendering(float pitch, float yaw) const
{
    const RenderTexture* texture = m_Texture;
    if (texture == nullptr || !texture->IsCreated())
        return true;
    const float unrendered = std::numeric_limits<float>::infinity();
    if (m_ViewPitch == unrendered || !(std::fabs(DeltaAngleRad(m_ViewPitch, pitch)) < kRerenderAngle))
        return true;
    return m_ViewYaw == unrendered || !(std::fabs(DeltaAngleRad(m_ViewYaw, yaw)) < kRerenderAngle);
}

void TreeImposter::UpdateImposters(Camera& mainCamera, const std::vector<Light*>& lights)
{
    if (!m_Enabled)
        return;
    Camera* camera = m_Camera;
    Transform* mainTransform = TransformOf(mainCamera);
    if (camera == nullptr || m_Texture.IsNull() || mainTransform == nullptr)
        return;
    Transform* cameraTransform = TransformOf(*camera);
    if (cameraTransform == nullptr)
        return;

    const Vector3f euler = QuaternionToEuler(mainTransform->GetRotation());
    if (!NeedsRendering(euler.x, euler.y))
        return;
    m_ViewPitch = euler.x;
    m_ViewYaw = euler.y;
    // The main camera's direction without its roll.
    cameraTransform->SetLocalEulerAngles(
        Vector3f{euler.x * kImposterRadToDeg, euler.y * kImposterRadToDeg, 0.0f});
    // The camera follows its transform whether or not the move reached it as a message.
    camera->ResetWorldToCameraMatrix();
    m_ViewMatrix = camera->GetCameraToWorldMatrix();

    // Everything the renders below leave set up (target, viewport, pass, current camera)
    // is put back afterwards, also when no camera was current.
    RenderManager* manager = GetRenderManager();
    const PPtr<Camera> previous(manager != nullptr ? dynamic_cast<Camera*>(manager->GetCurrentCamera()) : nullptr);
    SavedRenderState saved;
    SaveRenderState(saved);

    // With no scene objects to draw, this clears the whole texture to the background.
    camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 1.0f, 1.0f});
    camera->SetClearFlags(kClearSolidColor);
    camera->RenderFromScript(kImposterRenderFlags, nullptr, std::string());

    const std::vector<TreeRenderPrototype>& prototypes = m_Database->GetPrototypes();
    // Prototypes added since the cells were laid out have no cell and are not pictured.
    const std::size_t count = std::min(prototypes.size(), m_Cells.size());
    for (std::size_t i = 0; i < count; ++i)
        RenderPrototypeImposter(lights, m_Cells[i], prototypes[i]);

    RestoreRenderState(saved);
    if (Camera* restored = previous)
        restored->SetupCurrent();
}

void TreeImposter::RenderPrototypeImposter(const std::vector<Light*>& lights, const Rectf& cell,
                                           const TreeRenderPrototype& prototype)
{
    if (prototype.imposterMaterials.empty())
        return;
    Mesh* mesh = prototype.mesh;
    Camera* camera = m_Camera;
    Transform* transform = camera != nullptr ? TransformOf(*camera) : nullptr;
    const float height = prototype.treeHeight;
    // A tree that cannot be framed (no height, no width or no mesh) keeps its cell cleared;
    // drawing it anyway would draw into whatever viewport the last render left.
    if (mesh == nullptr || transform == nullptr || !(height > 0.0f) || !std::isfinite(height) ||
        !(prototype.treeAspectRatio > 0.0f) || !std::isfinite(prototype.treeAspectRatio))
        return;

    // Twice the billboard width and height behind the middle of a tree standing at the
    // origin, looking at it along the main camera's direction.
    transform->SetPosition(Vector3f{0.0f, height * 0.5f, 0.0f});
    const float distance = 2.0f * (prototype.treeWidth + height);
    transform->SetPosition(transform->GetPosition() + transform->TransformDirection(Vector3f{0.0f, 0.0f, -distance}));
    camera->ResetWorldToCameraMatrix();

    // The cell becomes the target area, not cleared: the picture is height high and
    // height × aspect (the billboard width) wide.
    camera->SetClearFlags(kClearNothing);
    camera->SetNormalizedViewportRect(cell);
    camera->SetAspect(prototype.treeAspectRatio);
    camera->SetOrthographicSize(height * 0.5f);
    if (!camera->IsValidToRender())
        return;
    camera->RenderFromScript(kImposterRenderFlags, nullptr, std::string());

    // The draws below bypass the render loop, which is what sets an object's ambient for
    // the shaders: half the scene's ambient, as the vertex lights have it.
    if (const RenderSettings* settings = GetRenderSettings())
        settings->SetupObjectAmbient(ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f}, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
    SetupVertexLights(lights);
    static const FastPropertyName kImposterColor("_Color");
    static const FastPropertyName kImposterHalfOverCutoff("_HalfOverCutoff");
    static const FastPropertyName kImposterBendTree("_TerrainEngineBendTree");
    const Matrix4x4f noBend = Matrix4x4f().SetIdentity();
    const int subMeshCount = mesh->GetSubMeshCount();
    for (std::size_t i = 0; i < prototype.imposterMaterials.size(); ++i)
    {
        Material* material = prototype.imposterMaterials[i];
        if (material == nullptr)
            continue;
        if (i < prototype.originalMaterialColors.size())
            material->SetColor(kImposterColor.index, prototype.originalMaterialColors[i]);
        if (i < prototype.inverseAlphaCutoff.size())
            material->SetFloat(kImposterHalfOverCutoff.index, prototype.inverseAlphaCutoff[i]);
        material->SetMatrix(kImposterBendTree.index, noBend);
        const int subMesh = static_cast<int>(i);
        if (subMesh >= subMeshCount)
            continue;
        const int passCount = material->GetPassCount();
        for (int pass = 0; pass < passCount; ++pass)
        {
            if (!IsPassAllowedByQuality(pass, *material))
                continue;
            SetupPassLighting(pass, *material);
            if (material->SetPass(pass))
                DrawMeshNow(*mesh, Vector3f::zero, Quaternionf::identity, subMesh);
        }
    }
}
