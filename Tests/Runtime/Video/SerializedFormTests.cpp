// The stored form of the movie texture, node by node, as data files hold it.

#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Video/MovieTexture.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

namespace
{
// The Ogg bytes follow the clip reference; the alignment after them marks the field.
const char* const kMovieTextureForm = R"(
MovieTexture Base
  string m_Name flags=1 align
  bool m_Loop align
  PPtr<AudioClip> m_AudioClip
  vector m_MovieData align
    UInt8 data
)";

typedef GraphicsTest MovieTextureSerializedFormTest;
} // namespace

TEST_F(MovieTextureSerializedFormTest, BuildsTheTreeOfItsStoredForm)
{
    TypeTree tree;
    BuildTypeTree(*Create<MovieTexture>(), tree, 0);
    EXPECT_TRUE(TypeTreeMatchesTable(tree, kMovieTextureForm));
}
