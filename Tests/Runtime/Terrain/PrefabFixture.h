#pragma once
// Prefabs for detail and tree prototypes: shaders parsed from short texts, materials, meshes
// from vertex lists, and game objects with a mesh filter and a mesh renderer.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Terrain/SplatShaderFixture.h"

#include <cstdint>
#include <string>
#include <vector>

class PrefabTest : public SplatShaderTest
{
protected:
    // A shader of the name with the property declarations and subshader tags given as text.
    Shader* MakeShader(const std::string& name, const std::string& properties, const std::string& tags)
    {
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(shader->GetInstanceID());
        shader->SetScriptText("Shader \"" + name + "\" { Properties { " + properties + " } SubShader { Tags { " + tags +
                              " } Pass { } } }");
        m_Mapper->GetShaders().Add(shader, name);
        return shader;
    }

    Material* MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }

    // A mesh of the vertices as one triangle list; UVs at (x, y) of each vertex when asked.
    Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<std::uint32_t>& triangles, bool withUVs = true)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        m_Objects.push_back(mesh->GetInstanceID());
        mesh->SetVertices(vertices.data(), static_cast<int>(vertices.size()));
        if (withUVs)
        {
            std::vector<Vector2f> uvs;
            for (const Vector3f& v : vertices)
                uvs.push_back(Vector2f{v.x, v.y});
            mesh->SetUV(uvs.data(), static_cast<int>(uvs.size()));
        }
        mesh->SetTriangles(triangles.data(), static_cast<int>(triangles.size()), 0, false);
        return mesh;
    }

    // A game object with the mesh (none when null) and one renderer slot per material
    // (a null material leaves its slot empty).
    GameObject* MakePrefab(const char* name, Mesh* mesh, const std::vector<Material*>& materials)
    {
        GameObject& prefab = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(prefab.GetInstanceID());
        prefab.QueryComponent<MeshFilter>()->SetMesh(mesh);
        auto* renderer = static_cast<Renderer*>(prefab.GetComponentByClassID(Renderer::kClassID));
        renderer->SetMaterialCount(static_cast<int>(materials.size()));
        for (std::size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterial(static_cast<int>(i), PPtr<Material>(materials[i]));
        return &prefab;
    }
};
