#pragma once
// What the mesh tests share: meshes made through the class registry, the errors logged
// while a piece of code runs, and small meshes to start from.

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <cstring>
#include <string>
#include <vector>

namespace mesh_test
{
using settings_test::ObjectHandle;

using ::LoggedReport;
using ::ReportRecorder;

inline ObjectHandle<Mesh> CreateMesh(const char* name = "Mesh")
{
    ObjectHandle<Mesh> mesh = settings_test::CreateManagedObject<Mesh>();
    mesh->SetName(name);
    return mesh;
}

// A unit quad in the xy plane: four vertices, two triangles.
inline ObjectHandle<Mesh> CreateQuad(const char* name = "Quad")
{
    ObjectHandle<Mesh> mesh = CreateMesh(name);
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh->SetVertices(vertices, 4);
    const std::uint32_t triangles[] = {0, 2, 1, 2, 3, 1};
    mesh->SetTriangles(triangles, 6, 0, false);
    return mesh;
}

// The indices of the buffer as numbers, whatever their size.
inline std::vector<std::uint32_t> IndexValues(const Mesh& mesh)
{
    std::vector<std::uint32_t> values;
    const std::size_t size = static_cast<std::size_t>(mesh.GetIndexSize());
    for (std::size_t i = 0; i + size <= mesh.m_IndexBuffer.size(); i += size)
    {
        std::uint32_t value = 0;
        if (size == 2)
        {
            std::uint16_t narrow;
            std::memcpy(&narrow, mesh.m_IndexBuffer.data() + i, 2);
            value = narrow;
        }
        else
            std::memcpy(&value, mesh.m_IndexBuffer.data() + i, 4);
        values.push_back(value);
    }
    return values;
}

inline void SetIndexValues(Mesh& mesh, const std::vector<std::uint32_t>& values)
{
    const std::size_t size = static_cast<std::size_t>(mesh.GetIndexSize());
    mesh.m_IndexBuffer.assign(values.size() * size, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (size == 2)
        {
            const std::uint16_t narrow = static_cast<std::uint16_t>(values[i]);
            std::memcpy(mesh.m_IndexBuffer.data() + i * 2, &narrow, 2);
        }
        else
            std::memcpy(mesh.m_IndexBuffer.data() + i * 4, &values[i], 4);
    }
}
} // namespace mesh_test
