/*
 * Declares four Collider subclasses that pair serialized size and centre fields with overrides for
 * building the kit shape, following the Transform's scale and placing the shape. The fields hold
 * unscaled values, and the GetScaled methods give the sizes with the scale applied. Transfer
 * visits the base's fields first and then the class's own; for sphere, capsule and raycast its
 * template is defined here, so a source file that includes the header can instantiate it.
 */
#pragma once
// The box, sphere, capsule and raycast colliders: they differ in the kit shape they
// build, how the Transform's scale sizes it and where it sits.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Vector3.h"

class BoxCollider : public Collider
{
    DECLARE_OBJECT_CLASS(BoxCollider, Collider, 65)
    DECLARE_OBJECT_SERIALIZE()

public:
    BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BoxCollider() override;
    static void InitializeClass();

    void Reset() override;
    // Fits the collider to the game object's local bounds.
    void ResetToContext() override;
    void Create() override;
    void ScaleChanged() override;
    Vector3f GetShapeCentre() const override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetScaledHalfExtents() const;

private:
    // Full edge lengths, whereas GetScaledHalfExtents deals in halves: a size of 1 at scale 1
    // corresponds to a half extent of 0.5.
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center = Vector3f::zero;
};

class SphereCollider : public Collider
{
    DECLARE_OBJECT_CLASS(SphereCollider, Collider, 135)
    DECLARE_OBJECT_SERIALIZE()

public:
    SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SphereCollider() override;
    static void InitializeClass();

    void Reset() override;
    // Fits the collider to the game object's local bounds.
    void ResetToContext() override;
    void Create() override;
    void ScaleChanged() override;
    Vector3f GetShapeCentre() const override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetScaledRadius() const;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center = Vector3f::zero;
};

class CapsuleCollider : public Collider
{
    DECLARE_OBJECT_CLASS(CapsuleCollider, Collider, 136)
    DECLARE_OBJECT_SERIALIZE()

public:
    CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CapsuleCollider() override;
    static void InitializeClass();

    void Reset() override;
    // Fits the collider to the game object's local bounds.
    void ResetToContext() override;
    void Create() override;
    void ScaleChanged() override;
    Vector3f GetShapeCentre() const override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The scaled radius and the cylinder's height between the caps.
    void GetScaledSize(float& radius, float& cylinderHeight) const;
    // The capsule and the raycast collider override the rotation; box and sphere keep the base's.
    Quaternionf GetShapeRotation() const override;

private:
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int m_Direction = 1;
    Vector3f m_Center = Vector3f::zero;
};

// The shape is a thin capsule that hangs from m_Center down the local y axis. With the default
// fields it spans y 0 to -1, so its middle, which GetShapeCentre returns, lies at -0.5.
class RaycastCollider : public Collider
{
    DECLARE_OBJECT_CLASS(RaycastCollider, Collider, 140)
    DECLARE_OBJECT_SERIALIZE()

public:
    RaycastCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RaycastCollider() override;
    static void InitializeClass();

    void Reset() override;
    // Fits the collider to the game object's local bounds.
    void ResetToContext() override;
    void Create() override;
    void ScaleChanged() override;
    Vector3f GetShapeCentre() const override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetLength() const { return m_Length; }
    void SetLength(float length);
    // For finite input the result is at least kSmallestShapeSize, even at scale 0.
    float GetScaledLength() const;
    Quaternionf GetShapeRotation() const override;

private:
    Vector3f m_Center = Vector3f::zero;
    float m_Length = 1.0f;
};

// BoxCollider::Transfer is in its source file: it reads the old half-size field.

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    // Fields are visited in call order, so swapping two calls changes the layout for a transfer
    // that goes by position.
    Super::Transfer(transfer);
    // Realigns after the base's fields, before this class's floats.
    transfer.Align();
    // Of the three templates here, only the sphere's sets a class version.
    transfer.SetClassVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Center, "m_Center");
}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

template <class TransferFunction>
void RaycastCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    // The centre comes before the length here, while the sphere and the capsule put their sizes
    // first.
    transfer.Transfer(m_Center, "m_Center", 2048);
    transfer.Transfer(m_Length, "m_Length", 2048);
}
