/*
 * Finds the texture coordinate at a ray hit by trying the collider's class: terrain first, then
 * mesh, with (0, 0) for the rest. The terrain path uses only the hit point, while the mesh path
 * uses only the face, the channel and the barycentric pair. Nothing is raised or cached.
 */
#include "Runtime/Export/Bindings/RaycastTexCoord.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Terrain/TerrainCollider.h"

#include <vector>

Vector2f RaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                         std::int32_t face, std::int32_t channel)
{
    const Vector2f none{0.0f, 0.0f};
    if (collider == nullptr)
        return none;
    if (Object::IsDerivedFromClassID(collider->GetClassID(), TerrainCollider::kClassID))
    {
        // A terrain's coordinates are the hit's ground-plane offset from the terrain's origin.
        const auto* terrain = static_cast<const TerrainCollider*>(collider);
        GameObject* gameObject = terrain->GetGameObject();
        // Without a transform the offset is taken from the world origin.
        const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        const Vector3f origin = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
        const Vector3f& scale = terrain->GetTextureCoordinateScale();
        return Vector2f{(point.x - origin.x) * scale.x, (point.z - origin.z) * scale.z};
    }
    if (!Object::IsDerivedFromClassID(collider->GetClassID(), MeshCollider::kClassID))
        return none;
    const Mesh* mesh = static_cast<const MeshCollider*>(collider)->GetSharedMesh();
    if (mesh == nullptr)
        return none;
    const std::vector<Vector2f>& coordinates = channel == 1 && !mesh->m_UV1.empty() ? mesh->m_UV1 : mesh->m_UV;
    std::uint32_t corners[3];
    if (coordinates.empty() || !mesh->GetTriangle(face, corners))
        return none;
    // Indices are tested against the chosen set, which may be shorter than the mesh's vertex list.
    for (std::uint32_t corner : corners)
        if (corner >= coordinates.size())
            return none;
    const float u = barycentric.x, v = barycentric.y;
    // With u 0.25 and v 0.5, corner 0 gets the remaining 0.25.
    return coordinates[corners[1]] * u + coordinates[corners[2]] * v + coordinates[corners[0]] * (1.0f - u - v);
}
