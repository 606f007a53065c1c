/*
 * Copies a light's shadow settings and placement into a plain struct and derives its axes.
 */
#include "Runtime/Camera/ShadowLightInfo.h"

#include "Runtime/Camera/Light.h"

ShadowLightInfo MakeShadowLightInfo(const Light& light)
{
    ShadowLightInfo info;
    const ShadowSettings& shadows = light.GetShadowSettings();
    info.type = light.GetType();
    info.shadowType = shadows.m_Type;
    info.resolution = shadows.m_Resolution;
    info.projection = shadows.m_Projection;
    info.constantBias = shadows.m_ConstantBias;
    info.objectSizeBias = shadows.m_ObjectSizeBias;
    info.range = light.GetRange();
    info.cotanHalfSpotAngle = light.GetCotanHalfSpotAngle();
    info.cullingMask = light.GetCullingMask();
    info.position = light.GetWorldPosition();
    info.worldToLocal = light.GetWorldToLocalMatrixNoScale();
    // The rigid inverse is enough because the matrix carries no scale.
    InvertMatrix4x4Rigid(info.worldToLocal, info.localToWorld);
    // Subtracting the transformed origin cancels the position: unrotated at (5, 0, 0), (5, 0, 1) -
    // (5, 0, 0) = (0, 0, 1).
    info.forward = info.localToWorld.MultiplyPoint3(Vector3f{0.0f, 0.0f, 1.0f}) - info.localToWorld.MultiplyPoint3(Vector3f::zero);
    return info;
}
