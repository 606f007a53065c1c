// Downloads as scripts hold them: made with a URL, a body or headers, read when done,
// disposed, and yielded by a coroutine, against the download tests' own server.

#include "Runtime/Export/Bindings/CachingScriptTypes.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Export/WWW/WWW.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PNGWriter.h"
#include "Runtime/Graphics/TextureDecoding.h"
#include "Runtime/Misc/Loading/CachingManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Export/WWW/DownloadServer.h"
#include "Tests/Runtime/Mono/BehaviourScriptsFixture.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/TestSupport/ChildProgress.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <cstring>
#include <memory>

namespace
{
// The script object keeps its native pointer as the first field behind the object header, and the
// bytes are copied out from there. No reference is taken, so the result lives only as long as
// something else holds the download. After a dispose the field reads null.
WWW* DownloadOfHandle(MonoObject* handle)
{
    WWW* download = nullptr;
    std::memcpy(&download, managed_layout::Bytes(handle) + managed_layout::kObjectHeaderSize, sizeof(download));
    return download;
}

// Shared by the whole suite: filled in SetUpTestSuite and given up in TearDownTestSuite, the
// server before the folder it serves from.
std::string g_ServerFolder;
std::unique_ptr<DownloadServer> g_Server;

// A 2 x 2 picture, bottom row first, RGBA.
constexpr std::uint8_t kPicture[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 40};

std::string PictureFile()
{
    // The row pitch is 2 * 4 = 8 bytes. The cast only fits the constructor's parameter, as
    // kPicture is constant and must merely be read by the encoder.
    ImageReference image(2, 2, 2 * 4, kTexFormatRGBA32, const_cast<std::uint8_t*>(kPicture));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(EncodePNGImage(image, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// "width x height|r,g,b,a;..." as the script writes it, of RGBA or (alpha 255) RGB bytes.
std::string PictureText(int width, int height, const std::uint8_t* pixels, int channels)
{
    // For kPicture with 4 channels this gives
    // "2x2|255,0,0,255;0,255,0,128;0,0,255,255;10,20,30,40;". Rows follow in memory order, so the
    // bottom one comes first.
    std::string text = std::to_string(width) + "x" + std::to_string(height) + "|";
    for (int i = 0; i < width * height; ++i)
    {
        const std::uint8_t* p = pixels + i * channels;
        text += std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                std::to_string(channels == 4 ? p[3] : 255) + ";";
    }
    return text;
}
} // namespace

class WWWScriptsTest : public BehaviourScriptsTest
{
protected:
    // Runs in place of the base class's suite setup, so it has to fill s_Manager and
    // s_ReloadResult itself. Names and identifiers are parallel lists whose middle entry is left
    // empty in both.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_Manager->SetAssemblyNames({GetEngineAssemblyPath(), "", "Assemblies/WWWScripts.dll"},
                                    {kEngineAssemblyIdentifier, "", kTestScriptsAssemblyIdentifier});
        s_ReloadResult = ReloadScripts();
        ClearProxyEnvironment();
        g_ServerFolder = MakeScratchFolder();
        // Only the files subfolder is served, which keeps the cache beside it out of the server's
        // reach.
        RunCommand("mkdir -p '" + g_ServerFolder + "/files'");
        WriteFile(g_ServerFolder + "/files/hello.txt", "Hello, scripts!");
        WriteFile(g_ServerFolder + "/files/picture.png", PictureFile());
        g_Server = std::make_unique<DownloadServer>(g_ServerFolder + "/files");
        // The download cache of this process lives in the scratch folder.
        setenv("XDG_CACHE_HOME", (g_ServerFolder + "/cache").c_str(), 1);
    }

    static void TearDownTestSuite()
    {
        g_Server.reset();
        RemoveTree(g_ServerFolder);
        BehaviourScriptsTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a dead server.
        BehaviourScriptsTest::SetUp();
        ASSERT_TRUE(g_Server->IsRunning());
    }

    // Arguments follow Mono's invoke convention: objects are passed as they are, value types by
    // address. The method must be static on the Downloads class, which has no namespace.
    MonoObject* Call(const char* method, std::initializer_list<void*> arguments)
    {
        return CallStaticExpectingSuccess(ScriptsImage(), "", "Downloads", method, arguments);
    }

    // The cast holds only for methods that return a string.
    std::string CallText(const char* method, std::initializer_list<void*> arguments)
    {
        return ToStdString(reinterpret_cast<MonoString*>(Call(method, arguments)));
    }

    // The download may still be running on return, so tests call WaitUntilDone on the native
    // object before they read a result.
    MonoObject* Get(const std::string& path)
    {
        return Call("Get", {mono_string_new_wrapper(g_Server->Url(path).c_str())});
    }

    static MonoArray* Strings(std::initializer_list<const char*> texts)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), texts.size());
        MonoString** slots = ScriptArrayElements<MonoString*>(array);
        for (const char* text : texts)
            *slots++ = mono_string_new_wrapper(text);
        return array;
    }
};

TEST_F(WWWScriptsTest, AFinishedDownloadGivesItsTextBytesAndSize)
{
    MonoObject* handle = Get("/files/hello.txt");
    ASSERT_NE(handle, nullptr);
    // Blocks on the native object without running a frame, so the script sees a finished download
    // at its first read.
    DownloadOfHandle(handle)->WaitUntilDone();
    EXPECT_EQ(CallText("Describe", {handle}), "True|null|Hello, scripts!|15|15|1");
    EXPECT_EQ(CallText("Url", {handle}), g_Server->Url("/files/hello.txt") + "|Normal");

    MonoObject* missing = Get("/missing");
    DownloadOfHandle(missing)->WaitUntilDone();
    // A missing file is no error to the script: the error field stays null and the server's
    // 17-byte answer is the text.
    EXPECT_EQ(CallText("Describe", {missing}), "True|null|no such file here|17|17|1");
    EXPECT_EQ(CallText("GetURL", {mono_string_new_wrapper(("file://" + g_ServerFolder + "/files/hello.txt").c_str())}),
              "Hello, scripts!");
    script_bindings::WWW_DestroyWWW(handle, 0);
    script_bindings::WWW_DestroyWWW(missing, 0);
    EXPECT_EQ(TakeRecord(), "");
}

// Each read of texture makes a texture and uploads it once, with its image: a picture
// gives its pixels, bytes that are no picture the 8 x 8 question mark; nothing is logged.
TEST_F(WWWScriptsTest, ATextureOfADownloadHoldsItsImageAndLogsNothing)
{
    MonoObject* picture = Get("/files/picture.png");
    MonoObject* text = Get("/files/hello.txt");
    DownloadOfHandle(picture)->WaitUntilDone();
    DownloadOfHandle(text)->WaitUntilDone();
    // Made after both waits, so it hears only what the texture reads report.
    ReportRecorder reports;
    // The second pass shows that a read leaves the downloaded bytes in place for the next one.
    for (int read = 0; read < 2; ++read)
    {
        EXPECT_EQ(CallText("Picture", {picture}), PictureText(2, 2, kPicture, 4)) << read;
        // The error image has three channels, so PictureText fills in alpha 255 for each of its
        // pixels.
        EXPECT_EQ(CallText("Picture", {text}), PictureText(8, 8, kLoadErrorImage.data(), 3)) << read;
    }
    EXPECT_TRUE(reports.Messages().empty()) << ::testing::PrintToString(reports.Messages());
    script_bindings::WWW_DestroyWWW(picture, 0);
    script_bindings::WWW_DestroyWWW(text, 0);
}

TEST_F(WWWScriptsTest, HeadersCrossAsPairsAndAnEmptyBodyIsRefused)
{
    // Three strings: the odd last one is ignored.
    MonoObject* echo = Call("WithHeaders", {mono_string_new_wrapper(g_Server->Url("/echo").c_str()),
                                            Strings({"X-One", "1", "X-Two"})});
    DownloadOfHandle(echo)->WaitUntilDone();
    // The echo path answers with the headers it received, so the download's text shows what really
    // crossed.
    const std::string text = CallText("Describe", {echo});
    EXPECT_NE(text.find("[\"X-One\", \"1\"]"), std::string::npos) << text;
    EXPECT_EQ(text.find("X-Two"), std::string::npos) << text;

    MonoArray* empty = mono_array_new(mono_domain_get(), s_Manager->GetManagedClassCache().systemByte, 0);
    // There is no wait here: the request is refused at creation, and the handle already reads as
    // done with an error, no text and zero sizes.
    MonoObject* refused = Call("Post", {mono_string_new_wrapper(g_Server->Url("/echo").c_str()), empty});
    EXPECT_EQ(CallText("Describe", {refused}),
              "True|Error when creating request. POST request with a zero-sized post buffer is not supported.||0|0|1");
    script_bindings::WWW_DestroyWWW(echo, 0);
    script_bindings::WWW_DestroyWWW(refused, 0);
    // Empties the record without checking it.
    TakeRecord();
}

TEST_F(WWWScriptsTest, ADisposedDownloadReadsAsCancelledAndRaisesOnUse)
{
    MonoObject* handle = Get("/stall");
    WWW* download = DownloadOfHandle(handle);
    // Dispose gives up the script's reference. This extra one keeps the object alive for the
    // checks after it and is paired with the Release at the end.
    download->Retain();
    EXPECT_EQ(CallText("AfterDispose", {handle}),
              "WWW request was cancelled|WWW class has already been disposed.");
    // Dispose also clears the pointer in the script object, which is why a later use raises an
    // exception instead of reaching a freed download.
    EXPECT_EQ(DownloadOfHandle(handle), nullptr);
    download->WaitUntilDone();
    EXPECT_EQ(download->GetError(), "WWW request was cancelled");
    download->Release();
}

TEST_F(WWWScriptsTest, ADownloadGivesAStreamedClipAndMovieThatWaitForPlayableData)
{
    // Text is neither Ogg Vorbis nor an Ogg movie: both stay not ready, also once done.
    MonoObject* handle = Get("/files/hello.txt");
    WWW* download = DownloadOfHandle(handle);
    download->WaitUntilDone();
    EXPECT_EQ(CallText("Streamed", {handle}), "False|False|True");
    // The clip and the movie hold the download beyond the script's own reference.
    script_bindings::WWW_DestroyWWW(handle, 0);
    EXPECT_EQ(TakeRecord(), "");

    // Not waited for, because the dispose inside the script decides the result whether or not the
    // data has arrived. The script has already given up the handle, so no destroy follows.
    MonoObject* disposed = Get("/files/hello.txt");
    EXPECT_EQ(CallText("ClipAfterDispose", {disposed}), "WWW request was cancelled|WWW class has already been disposed.");
}

TEST_F(WWWScriptsTest, ACoroutineYieldingADownloadResumesTheFrameAfterItIsDone)
{
    // The paced path stretches the download over several frames, which the frame count below
    // relies on.
    MonoObject* handle = Get("/paced/hello.txt?chunk=1&delay=0.1");
    WWW* download = DownloadOfHandle(handle);
    // Must come before the script is added, so that the waiter finds its download when it starts.
    CallStaticExpectingSuccess(ScriptsImage(), "", "DownloadWaiter", "SetPending", {handle});
    MonoBehaviour* waiter = AddScript(MakeGameObject("waiter"), MakeScript("DownloadWaiter"));
    ASSERT_NE(waiter, nullptr);
    RunFrame();
    EXPECT_EQ(TakeRecord(), "waiting:False");
    // Frames run while the download arrives; the coroutine sleeps until it is done.
    ChildProgress progress(g_Server->Pid(), std::chrono::seconds(30));
    std::string record;
    int frames = 0;
    // Ends at the first record, or when the watch on the server process gives up, so a stuck
    // download fails the checks below instead of hanging the run.
    while (record.empty() && progress.Continues())
    {
        RunFrame();
        ++frames;
        record = TakeRecord();
        if (record.empty())
            usleep(5000);
    }
    // A record in the very first frame would mean that the coroutine had not slept.
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(download->IsDone());
    EXPECT_EQ(record, "resumed:True|Hello, scripts!");
    // A coroutine that has run to its end must leave the behaviour's active list.
    EXPECT_TRUE(waiter->GetActiveCoroutines().empty());
    script_bindings::WWW_DestroyWWW(handle, 0);
}

TEST_F(WWWScriptsTest, CachingClampsItsDelayListsItsCachesAndRefusesNamesOutsideIt)
{
    // Lies below the XDG_CACHE_HOME folder chosen in the suite setup.
    const std::string root = g_ServerFolder + "/cache/Quarn/Plexon/Cache";
    RunCommand("mkdir -p '" + root + "/other' '" + g_ServerFolder + "/x'");
    // Five bytes, which the index below must report as "other:5:True;".
    WriteFile(root + "/other/data.bin", "12345");
    WriteFile(g_ServerFolder + "/x/keep", "keep");
    // Above the upper bound, so it comes back as 12960000. It is passed by address as a value
    // type, the name as an object. "../x" leads out of the cache folder and yields False.
    std::int32_t delay = 20000000;
    EXPECT_EQ(ToStdString(reinterpret_cast<MonoString*>(CallStaticExpectingSuccess(
                  ScriptsImage(), "", "CacheCalls", "Clamp", {&delay, mono_string_new_wrapper("../x")}))),
              "12960000|False");
    EXPECT_EQ(TakeRecord(), "");
    EXPECT_TRUE(RunCommand("test -f '" + g_ServerFolder + "/x/keep'"));
    // The clamp wrote the named cache's index: it is listed beside the other cache.
    const std::string index = ToStdString(
        reinterpret_cast<MonoString*>(CallStaticExpectingSuccess(ScriptsImage(), "", "CacheCalls", "Index", {})));
    EXPECT_NE(index.find("other:5:True;"), std::string::npos) << index;
    EXPECT_NE(index.find(GetCachingManager().GetCacheName() + ":"), std::string::npos) << index;
    EXPECT_NE(index.find("|0|True"), std::string::npos) << index;
    // Native code and scripts share this struct by memory layout, so each field in the table must
    // match the managed class. On a mismatch, difference says where.
    MonoClass* cacheIndex = s_Manager->GetManagedClassCache().cacheIndex;
    std::string difference;
    EXPECT_TRUE(CheckManagedStructLayout(cacheIndex, kScriptCacheIndexFields, sizeof(ScriptCacheIndex), difference))
        << difference;
}
