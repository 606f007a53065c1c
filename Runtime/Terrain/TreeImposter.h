#pragma once
// The pictures far trees are drawn from: one render texture, "Tree Imposter Texture", holding
// side by side one cell per tree prototype, each an orthographic picture of the prototype's
// mesh seen from the main camera's direction (without its roll). A hidden, disabled camera,
// "Imposter Camera", renders them. They are rendered again when the main camera's pitch or
// yaw has turned by a tenth of a degree or more, when the texture was lost on the device, or
// after InvalidateImposters. Without render textures or vertex programs nothing is made and
// the imposter stays disabled.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Camera;
class GameObject;
class Light;
class RenderTexture;
class TreeDatabase;
class TreeRenderPrototype;

// b - a wrapped into (-π, π]: the difference reduced into [0, 2π) by a floor-based
// remainder, less a full turn when above π.
float DeltaAngleRad(float a, float b);

class TreeImposter
{
public:
    // Height of the texture and of every cell, in pixels.
    static constexpr int kCellHeight = 256;
    // The widest texture made, in pixels.
    static constexpr int kMaxTextureWidth = 2048;
    // A tenth of a degree, in radians: smaller turns keep the pictures.
    static constexpr float kRerenderAngle = 0.0017453292f;

    // The texture's width and the cells for prototypes of the given aspects (billboard width
    // over tree height), laid out left to right with one texel free on each side of a cell.
    struct Layout
    {
        int textureWidth = 0;
        std::vector<Rectf> cells;
    };
    static Layout ComputeLayout(const std::vector<float>& aspects);

    // Render textures and vertex programs are both available on the device.
    static bool IsSupported();

    // Lays out the cells for the database's render prototypes and makes the texture and the
    // camera when IsSupported(). The database must outlive every UpdateImposters call.
    explicit TreeImposter(const TreeDatabase& database);
    // Destroys the camera's game object and the texture.
    ~TreeImposter();
    TreeImposter(const TreeImposter&) = delete;
    TreeImposter& operator=(const TreeImposter&) = delete;

    // Renders every prototype's picture again when the main camera turned by kRerenderAngle
    // or more in pitch or yaw, the texture is not on the device, or after invalidation. The
    // camera that was current before is made current again. Does nothing when disabled.
    void UpdateImposters(Camera& mainCamera, const std::vector<Light*>& lights);
    // Renders one prototype into its cell of the texture, through the billboard materials'
    // passes the quality level allows, sub-mesh by sub-mesh. A prototype without billboard
    // materials or mesh leaves its cell cleared.
    void RenderPrototypeImposter(const std::vector<Light*>& lights, const Rectf& cell,
                                 const TreeRenderPrototype& prototype);
    // The next UpdateImposters renders every picture, whatever the camera did.
    void InvalidateImposters();

    // Imposters could be made (render textures and vertex programs at construction).
    bool IsEnabled() const { return m_Enabled; }
    // Null when disabled (or once destroyed from outside).
    RenderTexture* GetTexture() const;
    Camera* GetCamera() const;
    // One per render prototype at construction, in normalized texture coordinates.
    const std::vector<Rectf>& GetCells() const { return m_Cells; }
    // False (rect untouched) for a prototype index without a cell.
    bool GetCell(int prototype, Rectf& rect) const;
    int GetTextureWidth() const { return m_TextureWidth; }
    // The imposter camera's camera-to-world matrix at the last rendering.
    const Matrix4x4f& GetViewMatrix() const { return m_ViewMatrix; }
    // Its right (column 0) and up (column 1) axes, what billboards are spanned along.
    Vector3f GetCameraRight() const;
    Vector3f GetCameraUp() const;
    // Radians; +infinity until rendered and after invalidation.
    float GetViewPitch() const { return m_ViewPitch; }
    float GetViewYaw() const { return m_ViewYaw; }

private:
    void CreateTexture();
    void CreateCamera();
    bool NeedsRendering(float pitch, float yaw) const;

    const TreeDatabase* m_Database;
    std::vector<Rectf> m_Cells;
    // Held by instance, so an object destroyed behind our back reads as null.
    PPtr<GameObject> m_CameraObject;
    PPtr<Camera> m_Camera;
    PPtr<RenderTexture> m_Texture;
    bool m_Enabled = false;
    float m_ViewPitch;
    float m_ViewYaw;
    int m_TextureWidth = 0;
    Matrix4x4f m_ViewMatrix;
};
