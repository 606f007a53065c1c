// The stored form of the texture classes and the lightmap settings, node by node: type
// names, field names, order, versions, flags and alignment marks as data files hold them.

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureRect.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

namespace
{
// The three textures built on the two-dimensional one store its form under its name.
const char* const kTexture2DForm = R"(
Texture2D Base
  string m_Name flags=1 align
  int m_Width
  int m_Height
  int m_CompleteImageSize
  int m_TextureFormat
  bool m_MipMap
  bool m_IsReadable align
  int m_ImageCount
  int m_TextureDimension
  GLTextureSettings m_TextureSettings
    int m_FilterMode
    int m_Aniso
    float m_MipBias
    int m_WrapMode
  TypelessData "image data" align
    SInt32 size
    UInt8 data
)";

const char* const kRenderTextureForm = R"(
RenderTexture Base
  string m_Name flags=1 align
  int m_Width
  int m_Height
  int m_DepthFormat
  int m_ColorFormat
  bool m_IsPowerOfTwo
  bool m_IsCubemap
  bool m_MipMap align
  GLTextureSettings m_TextureSettings
    int m_FilterMode
    int m_Aniso
    float m_MipBias
    int m_WrapMode
)";

const char* const kLightmapSettingsForm = R"(
LightmapSettings Base
  vector m_Lightmaps
    LightmapData data
      PPtr<Texture2D> m_Lightmap
)";

typedef GraphicsTest TextureSerializedFormTest;
} // namespace

TEST_F(TextureSerializedFormTest, EveryClassBuildsTheTreeOfItsStoredForm)
{
    struct Row
    {
        const char* name;
        Object* object;
        const char* table;
    };
    const Row rows[] = {
        {"Texture2D", Create<Texture2D>(), kTexture2DForm},
        {"Cubemap", Create<Cubemap>(), kTexture2DForm},
        {"Texture3D", Create<Texture3D>(), kTexture2DForm},
        {"TextureRect", Create<TextureRect>(), kTexture2DForm},
        {"RenderTexture", Create<RenderTexture>(), kRenderTextureForm},
        {"LightmapSettings", Create<LightmapSettings>(), kLightmapSettingsForm},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TypeTree tree;
        BuildTypeTree(*row.object, tree, 0);
        EXPECT_TRUE(TypeTreeMatchesTable(tree, row.table));
    }
}
