// The stored form of the mesh filter and the mesh renderer (the renderer's fields and
// nothing of its own), node by node, as data files hold them.

#include "Runtime/Filters/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Filters/Mesh/Renderers/MeshRenderer.h"
#include "Tests/Runtime/Camera/RendererSceneFixture.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

namespace
{
const char* const kMeshFilterForm = R"(
MeshFilter Base
  PPtr<GameObject> m_GameObject flags=0x10061
  PPtr<Mesh> m_Mesh flags=0x802
)";

// No alignment between the renderer's one-byte fields.
const char* const kMeshRendererForm = R"(
MeshRenderer Base
  PPtr<GameObject> m_GameObject flags=0x10061
  bool m_Enabled flags=1
  bool m_CastShadows
  bool m_ReceiveShadows
  UInt8 m_LightmapIndex flags=1
  vector m_Materials flags=2
    PPtr<Material> data
  Vector4f m_LightmapTilingOffset flags=1
)";

class MeshRenderersSerializedFormTest : public RendererSceneTest
{
};
} // namespace

TEST_F(MeshRenderersSerializedFormTest, EveryClassBuildsTheTreeOfItsStoredForm)
{
    struct Row
    {
        const char* name;
        int classID;
        const char* table;
    };
    const Row rows[] = {
        {"MeshFilter", MeshFilter::kClassID, kMeshFilterForm},
        {"MeshRenderer", MeshRenderer::kClassID, kMeshRendererForm},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(NewObjectMatchesTable(row.classID, row.table));
    }
}
