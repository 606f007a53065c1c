#include "Runtime/Export/Bindings/RaycastTexCoord.h"

#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <vector>

Vector2f RaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                         std::int32_t face, std::int32_t channel)
{
    // The hit point places a hit on a terrain collider, a kind this player lacks.
    (void)point;
    const Vector2f none{0.0f, 0.0f};
    if (collider == nullptr || !Object::IsDerivedFromClassID(collider->GetClassID(), MeshCollider::kClassID))
        return none;
    const Mesh* mesh = static_cast<const MeshCollider*>(collider)->GetSharedMesh();
    if (mesh == nullptr)
        return none;
    const std::vector<Vector2f>& coordinates = channel == 1 && !mesh->m_UV1.empty() ? mesh->m_UV1 : mesh->m_UV;
    std::uint32_t corners[3];
    if (coordinates.empty() || !mesh->GetTriangle(face, corners))
        return none;
    for (std::uint32_t corner : corners)
        if (corner >= coordinates.size())
            return none;
    const float u = barycentric.x, v = barycentric.y;
    return coordinates[corners[1]] * u + coordinates[corners[2]] * v + coordinates[corners[0]] * (1.0f - u - v);
}
