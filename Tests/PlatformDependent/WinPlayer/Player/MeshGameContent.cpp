/*
 * Describes a small set of meshes, turns it into objects and pointers for a game's data, and
 * checks the lines a script logged about them. The descriptions are made afresh on each call and
 * always in the same order, which is what keeps path IDs, pointers and checks in step. For the
 * check, each mesh is built again in this process from its description, and the logged numbers are
 * compared with that mesh rather than with constants.
 */
#include "Tests/PlatformDependent/WinPlayer/Player/MeshGameContent.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Tools/DataWriter/Mesh/MeshDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <vector>

namespace scripted_game
{
namespace
{
typedef nlohmann::ordered_json Json;

// Five vertices in two sub-meshes of two triangles and one.
Json ExplicitMesh(const char* name)
{
    // The report singles out vertex 1, here (1.5, 0.25, 0), and triangle 1, here 2 3 1, the second
    // of the first sub-mesh.
    Json mesh = Json::parse(R"({
        "vertices": [[0, 0, 0], [1.5, 0.25, 0], [0, 1, 0], [1, 1, 0.5], [2, 1, 1.75]],
        "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0.6, 0, -0.8], [0, 1, 0]],
        "uv": [[0, 0], [1, 0], [0, 1], [1, 1], [0.5, 0.25]],
        "subMeshes": [[0, 2, 1, 2, 3, 1], [1, 3, 4]]
    })");
    mesh["name"] = name;
    return mesh;
}

// The position in this list sets the path ID: "Plain" is 30, "Wide" 31, the crates 32 to 34. The
// older versions come last, as 35 to 37, so leaving them out does not shift the others.
std::vector<Json> MeshDescriptions(bool olderVersions)
{
    std::vector<Json> meshes = {ExplicitMesh("Plain")};
    Json wide = ExplicitMesh("Wide");
    wide["indexFormat"] = 32;
    meshes.push_back(wide);
    for (int level = 1; level <= 3; ++level)
        meshes.push_back(
            {{"name", "Crate" + std::to_string(level)}, {"primitive", "cube"}, {"size", 2.5}, {"compression", level}});
    if (olderVersions)
        for (int version = 1; version <= 3; ++version)
        {
            Json old = ExplicitMesh(("Version" + std::to_string(version)).c_str());
            old["storedVersion"] = version;
            meshes.push_back(old);
        }
    return meshes;
}

// Lets unique_ptr give the mesh back through the engine's own function instead of a plain delete.
struct DeleteObject
{
    void operator()(Object* object) const { DeleteObjectWithAllocator(object); }
};

// The caller owns the mesh. A failed build is recorded as a test failure, but the mesh is still
// returned, so the pointer can be used.
std::unique_ptr<Mesh, DeleteObject> BuildMesh(const Json& description)
{
    std::unique_ptr<Mesh, DeleteObject> mesh(
        static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, nullptr, ObjectCreationMode::Unregistered)));
    std::string error;
    EXPECT_TRUE(BuildMeshFromDescription(description, *mesh, error)) << error;
    return mesh;
}

// Compares three capture groups in a row, starting at the given one. With a tolerance of 0 the
// logged text must parse to exactly the float's value, as "0.875" does.
void ExpectVector(const std::smatch& match, int first, const Vector3f& expected, double tolerance,
                  const std::string& what)
{
    const float values[3] = {expected.x, expected.y, expected.z};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(std::stod(match[first + i].str()), values[i], tolerance) << what << " " << i;
}
} // namespace

Json MeshObjects(bool olderVersions)
{
    Json objects = Json::array();
    int pathID = 30;
    for (const Json& mesh : MeshDescriptions(olderVersions))
    {
        Json object = {{"pathID", pathID++}, {"class", "Mesh"}, {"mesh", mesh}};
        // A file keeps one stored tree per type key: each older layout needs its own.
        if (mesh.contains("storedVersion"))
            object["typeKey"] = -1000 - mesh["storedVersion"].get<int>();
        objects.push_back(object);
    }
    return objects;
}

// Takes only the count from the descriptions; the first ID, 30, has to match the one in
// MeshObjects.
Json MeshPointers(bool olderVersions)
{
    Json pointers = Json::array();
    for (std::size_t i = 0; i < MeshDescriptions(olderVersions).size(); ++i)
        pointers.push_back({{"m_FileID", 0}, {"m_PathID", 30 + static_cast<int>(i)}});
    return pointers;
}

void ExpectMeshesReported(const std::string& log, bool olderVersions)
{
    // Each number is one capture group and a vector three. So groups 1 to 3 are the counts, 4 to 6
    // the centre, 7 to 9 the size, 10 to 12 the vertex and 13 to 15 the triangle.
    const std::string number = R"((-?[0-9.E+-]+))";
    const std::string vector = number + " " + number + " " + number;
    for (const Json& description : MeshDescriptions(olderVersions))
    {
        const std::string name = description["name"].get<std::string>();
        SCOPED_TRACE(name);
        const std::regex line("MeshReporter: " + name + " vertices (\\d+) triangles (\\d+) subMeshes (\\d+) centre " +
                              vector + " size " + vector + " vertex1 " + vector + " triangle1 (\\d+) (\\d+) (\\d+)\n");
        std::smatch match;
        // The groups are read below, so a missing line ends the whole check here and later meshes
        // are not looked at.
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;

        const auto mesh = BuildMesh(description);
        std::vector<std::uint32_t> triangles;
        mesh->GetTriangles(triangles);
        EXPECT_EQ(std::stoi(match[1].str()), mesh->GetVertexCount());
        EXPECT_EQ(std::stoul(match[2].str()), triangles.size() / 3);
        EXPECT_EQ(std::stoi(match[3].str()), mesh->GetSubMeshCount());
        // Bounds travel plainly, whatever the compression.
        ExpectVector(match, 4, mesh->m_LocalAABB.m_Center, 0.0, "centre");
        // The extent is half the size, hence the doubling.
        ExpectVector(match, 7, mesh->m_LocalAABB.m_Extent * 2.0f, 0.0, "size");
        double step = 0.0;
        if (description.value("compression", 0) != 0)
        {
            CompressedMesh packed;
            packed.Compress(*mesh, description["compression"].get<int>());
            // The spacing of stored values: a range of 2.5 in 8 bits would give 2.5 / 255, about
            // 0.0098. The small addition leaves room for float rounding.
            step = packed.m_Vertices.m_Range / (std::ldexp(1.0, packed.m_Vertices.m_BitSize) - 1.0) + 1e-6;
        }
        ExpectVector(match, 10, mesh->m_Vertices[1], step, "vertex 1");
        // Triangle 1 takes entries 3 to 5 of the flat index list, so each mesh described here
        // needs at least two triangles.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::stoul(match[13 + i].str()), triangles[3 + static_cast<std::size_t>(i)]) << "triangle 1";
    }
}
} // namespace scripted_game
