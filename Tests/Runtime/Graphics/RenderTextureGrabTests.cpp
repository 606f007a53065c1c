// Render texture operations beyond the surface's life: grabbing the current target into
// the texture, the active cube face, and publishing the texture as a global property.

#include "Runtime/Graphics/GlobalTextureBindings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// TEST_F uses the fixture's name as the suite name; the alias gives these tests their own suite
// without adding to GraphicsTest.
typedef GraphicsTest RenderTextureOperationsTest;

TEST_F(RenderTextureOperationsTest, GrabCreatesTheSurfaceAndClipsTheRectangle)
{
    // A negative start moves to 0 and shortens the side: x -5 with width 30 becomes 0 and 25. The
    // far side is cut to the texture's size alone, without regard to the start, so height 40 at y
    // 20 becomes 32, not 12.
    const struct
    {
        int x, y, width, height;
        std::vector<int> expected; // x, y, width, height handed to the device
    } cases[] = {
        {10, 20, 30, 20, {10, 20, 30, 20}},
        // Each side is cut to the texture's, wherever the rectangle starts.
        {10, 20, 30, 40, {10, 20, 30, 32}},
        {-5, -10, 30, 40, {0, 0, 25, 30}},
        {0, 0, 500, 300, {0, 0, 64, 32}},
    };
    RenderTexture* texture = Create<RenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " " << c.width << " x " << c.height);
        // The device keeps its calls between cases; clearing them makes Grabs()[0] this case's
        // grab.
        m_Device->RemoveCalls("GrabIntoRenderTexture");
        texture->GrabPixels(c.x, c.y, c.width, c.height);
        // The test never creates the surface itself, so the first GrabPixels has to do it.
        EXPECT_TRUE(texture->IsCreated());
        ASSERT_EQ(m_Device->Grabs().size(), 1u);
        std::vector<int> expected = {texture->GetTextureID()};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(m_Device->Grabs()[0], expected);
    }
    // A texture that cannot be made grabs nothing.
    m_Device->refuseRenderTextures = true;
    RenderTexture* refused = Create<RenderTexture>();
    m_Device->RemoveCalls("GrabIntoRenderTexture");
    refused->GrabPixels(0, 0, 8, 8);
    EXPECT_TRUE(m_Device->Grabs().empty());
}

TEST_F(RenderTextureOperationsTest, ActiveFaceIsTheDevices)
{
    RenderTexture* cube = Create<RenderTexture>();
    cube->SetIsPowerOfTwo(true);
    cube->SetIsCubemap(true);
    RenderTexture::SetActive(cube, 3, 0);
    EXPECT_EQ(RenderTexture::GetActive(), cube);
    EXPECT_EQ(RenderTexture::GetActiveFace(), 3);
    // With no target the face passed in is still what GetActiveFace reports, here -1.
    RenderTexture::SetActive(nullptr, -1, 0);
    EXPECT_EQ(RenderTexture::GetActiveFace(), -1);
}

std::vector<std::string>& GlobalCalls()
{
    // Both lambdas below capture nothing and write to this one list, which therefore also records
    // the order between bind and reset.
    static std::vector<std::string> calls;
    return calls;
}

TEST_F(RenderTextureOperationsTest, GlobalShaderPropertyBindsAndResetsTheTransform)
{
    const GlobalTextureBindings saved = GetGlobalTextureBindings();
    GlobalTextureBindings bindings;
    bindings.bindGlobalTexture = [](const char* name, Texture& texture) {
        GlobalCalls().push_back(std::string("bind ") + name + " " + std::to_string(texture.GetInstanceID()));
    };
    bindings.resetGlobalTransform = [](const char* name) { GlobalCalls().push_back(std::string("reset ") + name); };
    SetGlobalTextureBindings(bindings);
    RenderTexture* texture = Create<RenderTexture>();
    texture->SetGlobalShaderProperty("_GrabTexture");
    // The bindings are global, so the saved ones go back before the check.
    SetGlobalTextureBindings(saved);
    // The texture is bound first and the transform reset second; the comparison also fails on an
    // extra call.
    EXPECT_EQ(GlobalCalls(), (std::vector<std::string>{"bind _GrabTexture " + std::to_string(texture->GetInstanceID()),
                                                       "reset _GrabTexture"}));
}
} // namespace
