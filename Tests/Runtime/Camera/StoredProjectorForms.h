#pragma once
// Projectors as older content stored them, written and read with the engine's transfer:
// class version 1 with the projection in a viewport record (which cameras of class version
// 1 store too), and class version 2 with the field names of older content.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Math/BitField.h"

// Class version 1: the projection in a viewport record, whose stored form here lacks the
// orthographic size.
struct StoredViewport
{
    float nearClip = 2.0f;
    float farClip = 300.0f;
    float fov = 35.0f;
    float aspect = 1.5f;
    bool orthographic = true;

    static constexpr const char* GetTypeString() { return "Viewport"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nearClip, "nearClip");
        transfer.Transfer(farClip, "farClip");
        transfer.Transfer(fov, "fov");
        transfer.Transfer(aspect, "aspect");
        transfer.Transfer(orthographic, "is ortho graphic");
        transfer.Align();
    }
};

struct StoredProjectorVersion1
{
    PPtr<GameObject> gameObject;
    bool enabled = false;
    StoredViewport viewport;
    PPtr<Material> material;
    BitField ignoreLayers{0x30u};

    static constexpr const char* GetTypeString() { return "Projector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetClassVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(viewport, "m_Viewport");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    }
};

// Version 2 with the field names of older content.
struct StoredProjectorOldNames
{
    PPtr<GameObject> gameObject;
    bool enabled = false;
    float nearClip = 0.5f, farClip = 40.0f, fov = 20.0f, aspect = 2.0f;
    bool orthographic = true;
    float orthographicSize = 7.0f;
    PPtr<Material> material;
    BitField ignoreLayers{0x4u};

    static constexpr const char* GetTypeString() { return "Projector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetClassVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(nearClip, "m_NearClipPlane");
        transfer.Transfer(farClip, "m_FarClipPlane");
        transfer.Transfer(fov, "m_FieldOfView");
        transfer.Transfer(aspect, "m_AspectRatio");
        transfer.Transfer(orthographic, "m_IsOrthoGraphic");
        transfer.Align();
        transfer.Transfer(orthographicSize, "m_OrthoGraphicSize");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    }
};

