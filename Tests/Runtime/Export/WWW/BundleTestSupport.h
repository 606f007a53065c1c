#pragma once
// A fixture for asset bundles that come through downloads: the download tests' own server
// over a scratch folder, a download cache in that folder, a player persistent manager, and
// bundles written by the data writer from small descriptions of text assets.

#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class BundleDownloadTest : public ::testing::Test
{
protected:
    typedef nlohmann::ordered_json Json;
    typedef std::vector<std::pair<std::string, std::vector<Json>>> FileObjects;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A text asset at the path ID.
    static Json Note(std::int32_t pathID, const char* name, const char* text);
    // The files, each with its objects, packed into a stream.
    static std::string FilesStream(const FileObjects& files);
    // A bundle "CustomAssetBundle-<name>" named `name`, whose assets "Crate" (text "a crate",
    // the main asset) and "Barrel" (text "a barrel") lie in its first file.
    static std::vector<WebStreamFileSource> CratesFiles(const std::string& name);
    static std::string CratesStream(const std::string& name);
    // Writes the URL's entry into the download cache as the cache writer does: the files and
    // an "__info" of the version and their names (or the given text).
    static std::string WriteCacheEntry(const std::string& url, std::int32_t version,
                                       const std::vector<WebStreamFileSource>& files, const char* info = nullptr);

    // Writes the bytes under the served folder.
    static void Serve(const std::string& file, const std::string& bytes);
    static std::string ServedPath(const std::string& file);
    static std::string Url(const std::string& file);
    static DownloadServer& Server();
    static std::string CacheFolder();

    // A finished plain download, retained for the caller.
    static WWW* Download(const std::string& url);
    // Polls the download, running the frame's stream updates and loading steps meanwhile,
    // until it is done; false when the server stopped making progress first.
    static bool PollUntilDone(WWW& download);
    // Runs the frame's stream updates and loading steps until `done` holds; false when the
    // server stopped making progress first.
    template <typename Done>
    static bool StepUntil(Done done);
    static void StepFrame();

    std::unique_ptr<PlayerPersistentManager> m_Manager;
    std::string m_PreviousBaseFolder;
};

#include "Tests/TestSupport/ChildProgress.h"

#include <unistd.h>

template <typename Done>
bool BundleDownloadTest::StepUntil(Done done)
{
    ChildProgress progress(Server().Pid(), std::chrono::seconds(30));
    while (!done())
    {
        if (!progress.Continues())
            return false;
        StepFrame();
        usleep(2000);
    }
    return true;
}
