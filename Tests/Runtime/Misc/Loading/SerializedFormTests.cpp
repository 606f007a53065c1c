// The type tree each settings manager and asset of the engine services builds, compared
// node by node with the form its data has on disk.

#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Misc/Loading/ResourceManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Tests/Runtime/Misc/Loading/SettingsTestSupport.h"
#include "Tests/TestSupport/ObjectSerializedForm.h"

#include <functional>
#include <string>

using namespace settings_test;

namespace
{
// One class and its expected tree. Holding a factory instead of an object lets each object live
// only while it is compared.
struct FormCase
{
    // Only labels failures; the comparison itself uses the table.
    const char* className;
    std::function<ObjectHandle<Object>()> create;
    std::string table;
};

// Moves ownership from the typed handle to an Object handle with the same deleter. That gives the
// factories of all classes one signature, which FormCase::create needs.
template <class T>
ObjectHandle<Object> Make()
{
    return ObjectHandle<Object>(CreateManagedObject<T>().release());
}

// Seven levels of one record each; only the last carries the extra flag 1.
std::string QualitySettingsTable()
{
    // Each line is one node: two spaces of indentation per depth, then type, name and any version,
    // flags or alignment.
    std::string table = "QualitySettings Base version=2\n"
                        "  int m_DefaultStandaloneQuality flags=0x800\n"
                        "  int m_DefaultPlexonQuality flags=0x800\n"
                        "  int m_EditorQuality flags=0x800\n";
    // The order matters, as the levels are compared in the order in which they are stored.
    const char* const levels[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic", "Plexon"};
    for (const char* level : levels)
    {
        // Wrapped in a string because comparing two char pointers would compare addresses, not
        // text.
        const bool last = std::string(level) == "Plexon";
        // "Good" gives "QualitySetting Good flags=0x800", while "Plexon" gives 0x801, which is
        // 0x800 with the extra 1. The fields below are indented by four spaces, which makes them
        // children of the level.
        table += std::string("  QualitySetting ") + level + (last ? " flags=0x801\n" : " flags=0x800\n") +
                 "    int pixelLightCount\n"
                 "    int shadows\n"
                 "    int shadowResolution\n"
                 "    int shadowCascades\n"
                 "    float shadowDistance\n"
                 "    int blendWeights\n"
                 "    int textureQuality\n"
                 "    int anisotropicTextures\n"
                 "    int antiAliasing\n"
                 "    bool softVegetation\n"
                 "    bool syncToVBL align\n";
    }
    return table;
}

// Renaming, reordering or retyping a stored field, or changing its flags or alignment, has to be
// matched in these tables.
TEST(SerializedForm, EachClassBuildsItsStoredForm)
{
    // The raw strings begin with a line break and the quality table does not, so the comparison
    // has to accept both. In PlayerSettings, "align" stands on the last bool of a run: after four
    // bools in the main list and after five in the aspect ratios, each time before an int follows.
    const FormCase cases[] = {
        {"AssetBundle", Make<AssetBundle>, R"(
AssetBundle Base version=2
  string m_Name flags=1 align
  vector m_PreloadTable
    PPtr<Object> data
  map m_Container
    pair data
      string first align
      AssetInfo second
        int preloadIndex
        int preloadSize
        PPtr<Object> asset
  AssetInfo m_MainAsset
    int preloadIndex
    int preloadSize
    PPtr<Object> asset
)"},
        {"PreloadData", Make<PreloadData>, R"(
PreloadData Base
  string m_Name flags=1 align
  vector m_Assets
    PPtr<Object> data
)"},
        {"PlayerSettings", Make<PlayerSettings>, R"(
PlayerSettings Base version=2
  string companyName flags=0x800 align
  string productName flags=0x800 align
  int defaultScreenWidth flags=0x800
  int defaultScreenHeight flags=0x800
  int defaultWebScreenWidth flags=0x800
  int defaultWebScreenHeight flags=0x800
  int displayResolutionDialog
  bool defaultIsFullScreen
  bool useAlphaInDashboard
  bool runInBackground
  bool captureSingleScreen align
  AspectRatios m_SupportedAspectRatios
    bool 4:3
    bool 5:4
    bool 16:10
    bool 16:9
    bool Others align
  int firstStreamedLevelWithResources
  int quarnRebuildLibraryVersion flags=1
  int quarnForwardCompatibleVersion flags=1
  int quarnStandardAssetsVersion flags=1
)"},
        {"QualitySettings", Make<QualitySettings>, QualitySettingsTable()},
        {"ResourceManager", Make<ResourceManager>, R"(
ResourceManager Base
  map m_Container
    pair data
      string first align
      PPtr<Object> second
)"},
        {"TextAsset", Make<TextAsset>, R"(
TextAsset Base
  string m_Name flags=1 align
  string m_Script flags=1 align
  string m_PathName flags=1 align
)"},
    };
    for (const FormCase& form : cases)
    {
        // The handle destroys the object at the end of each pass, before the next class is
        // created.
        ObjectHandle<Object> object = form.create();
        // A null object ends the test here, since the next check dereferences it. A mismatch there
        // only records a failure, so the remaining classes are still compared.
        ASSERT_NE(object, nullptr) << form.className;
        EXPECT_TRUE(ObjectMatchesTable(*object, form.table)) << form.className;
    }
}
} // namespace
