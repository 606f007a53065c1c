// Graphics start-up makes the engine's built-in textures. They are made once per process,
// so this case runs in a process of its own, where its start is the first.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Tests/Runtime/Misc/PlayerLoop/StartupTestSupport.h"

#include <gtest/gtest.h>

using namespace startup_test;

namespace
{
using GraphicsStartupTest = EngineStartTest;

TEST_F(GraphicsStartupTest, MakesTheBuiltinTexturesOnceAsHiddenObjects)
{
    Texture2D* white = GetWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->GetPixel(0, 2, 3).r, 1.0f);
    EXPECT_EQ(white->GetPixel(0, 2, 3).a, 1.0f);
    EXPECT_NE(white->GetHideFlags(), 0);
    // The lookup and ramp tables; the ramps are lookup textures 3 and 4.
    for (int index : {0, 1, 3, 4})
        EXPECT_NE(GetBuiltinLookupTexture(index), nullptr) << index;
    EXPECT_EQ(GetBuiltinRampTexture(0), GetBuiltinLookupTexture(3));
    // Ramp 0 at x 1 of 64: 255 less 255 / 63 truncated to 4.
    ASSERT_NE(GetBuiltinRampTexture(0), nullptr);
    EXPECT_EQ(GetBuiltinRampTexture(0)->GetRawImageData()[1], 251);
    // The volume exists only on devices with volume textures.
    EXPECT_EQ(GetBuiltinAttenuationVolume() != nullptr, gGraphicsCaps.has3DTexture);

    const int textures = CountLiveObjects(Texture2D::kClassID);
    ASSERT_TRUE(InitializeEngineGraphics());
    EXPECT_EQ(GetWhiteTexture(), white);
    EXPECT_EQ(CountLiveObjects(Texture2D::kClassID), textures);
}
} // namespace
