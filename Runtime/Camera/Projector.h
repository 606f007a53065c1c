#pragma once
// The projector component: projects its material onto the renderers inside a frustum
// hanging off its transform. It joins the render manager's callbacks at a render queue;
// when a camera's queues reach it, it culls the scene against its own frustum and draws
// each receiver again with its material, fed three matrices that map the receiver's
// vertices into the projector's space.

#include "Runtime/Camera/Camera.h"
#include "Runtime/RenderRegistry/RenderCallback.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/Behaviours/Behaviour.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <type_traits>

class Projector : public Behaviour
{
    DECLARE_OBJECT_CLASS(Projector, Behaviour, 119)
    DECLARE_OBJECT_SERIALIZE()

public:
    Projector(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Projector() override;
    static void InitializeClass();

    // The defaults, except the material, which stays.
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Orthographic over ±size × aspect by ±size, else perspective, from near to far.
    Matrix4x4f GetProjectionMatrix() const;
    // Whether the settings make a projection that can be drawn: near and far differ, the
    // far plane is not 0, the field of view (or size) and aspect are not 0, all finite.
    bool HasUsableProjection() const;

    // Draws the receivers the projector sees, when the queues of the current camera
    // reach it.
    void Render(int queue, Shader* replacementShader, const std::string& replacementTag);

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value);
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value);
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    std::uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(std::uint32_t layers);
    // Null when the stored reference is not a material.
    Material* GetMaterial() const;
    // Stored as given, without marking the object changed.
    void SetMaterialInstanceID(std::int32_t instanceID) { m_Material.SetInstanceID(instanceID); }
    std::int32_t GetMaterialInstanceID() const { return m_Material.GetInstanceID(); }

    // The queue the projector joined at, or -1 while it is not in the render manager.
    int GetRegisteredQueue() const { return m_RegisteredQueue; }

private:
    class Callback : public RenderCallback
    {
    public:
        explicit Callback(Projector& owner) : m_Owner(owner) {}
        void RenderObject(int queue, Shader* replacementShader, const std::string& replacementTag) override
        {
            m_Owner.Render(queue, replacementShader, replacementTag);
        }
        void PreCullObject() override {}

    private:
        Projector& m_Owner;
    };

    template <class TransferFunction>
    void TransferViewportRecord(TransferFunction& transfer);

    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    PPtr<Material> m_Material;
    BitField m_IgnoreLayers;

    Callback m_Callback{*this};
    int m_RegisteredQueue = -1;
};

// Whether content built with that engine version draws projectors the older way, which
// leaves out draw-once renderers: versions before "2.1a1".
bool IsLegacyProjectorContent(const std::string& version);

template <class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(2);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (!transfer.StoredVersionIs(2))
        {
            TransferViewportRecord(transfer);
            return;
        }
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 0x800);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 0x800);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", 0x800);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", 0x800);
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}

template <class TransferFunction>
void Projector::TransferViewportRecord(TransferFunction& transfer)
{
    CameraViewportRecord viewport;
    transfer.Transfer(viewport, "m_Viewport");
    m_NearClipPlane = viewport.nearClip;
    m_FarClipPlane = viewport.farClip;
    m_FieldOfView = viewport.fieldOfView;
    m_AspectRatio = viewport.aspect;
    m_Orthographic = viewport.orthographic;
    m_OrthographicSize = viewport.orthographicSize;
    transfer.Transfer(m_Material, "m_Material", 0x800);
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}
