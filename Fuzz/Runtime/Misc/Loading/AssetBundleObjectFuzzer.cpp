// A bundle's directory object and a preload list from mutated bytes, stored in a data file
// beside four text assets and read by the persistent manager: without type trees through
// the fast reader, with the class's own tree through the fast reader, with the first
// layout's tree through the converting reader, in either byte order. The bundle then
// answers name queries, loads each asset's preload range on the loading thread (main-thread
// integration stepped here), and unloads with or without its loaded objects. The preload
// list's objects are read as a level's shared assets would read them.
//
// Input: a flags byte (1 big-endian file, 2 type trees, 4 the first layout's tree, 8 unload
// everything), the bundle's byte count (16-bit little-endian), the bundle's bytes, then the
// preload list's bytes.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Loading/AssetBundle.h"
#include "Runtime/Misc/Loading/BackgroundLoadOperation.h"
#include "Runtime/Misc/Loading/PreloadData.h"
#include "Runtime/Misc/Loading/PreloadManager.h"
#include "Runtime/Misc/Loading/TextAsset.h"
#include "Runtime/Serialize/PlayerPersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/StringUtility.h"
#include "PlatformDependent/Win/FilePaths.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/fuzz/FuzzCheck.h"
#include "Tools/fuzz/StoredObjectReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const char kFile[] = "CustomAssetBundle-fuzz";
constexpr std::int32_t kBundlePathID = 1;
constexpr std::int32_t kPreloadPathID = 6;
constexpr int kBigEndian = 1;
constexpr int kTypeTrees = 2;
constexpr int kFirstLayout = 4;
constexpr int kUnloadAll = 8;

struct Setup
{
    Setup()
    {
        RegisterAllClasses();
        char pattern[] = "/tmp/quarn-bundle-object-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr);
        scratch = made;
        SetBaseFolder(scratch);
        files = std::make_unique<PlayerPersistentManager>();
        AssetBundleFirstLayout firstLayout;
        BuildTypeTreeOfValue(firstLayout, firstLayoutTree);
        GetPreloadManager().Start();
    }

    std::string scratch;
    std::unique_ptr<PlayerPersistentManager> files;
    TypeTree firstLayoutTree;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

// The data file: the bundle (1), the crate (2), its lid (3), the barrel (4), the stone (5)
// and the preload list (6). False when the mutated bytes cannot be laid out in the byte order.
bool WriteFile(const std::string& path, int flags, std::vector<std::uint8_t> bundle, std::vector<std::uint8_t> preload)
{
    SerializedFileWriterSettings settings;
    settings.bigEndian = (flags & kBigEndian) != 0;
    settings.typeTrees = (flags & kTypeTrees) != 0;
    SerializedFileWriter writer(settings);
    const bool firstLayout = settings.typeTrees && (flags & kFirstLayout) != 0;
    writer.AddObjectData(kBundlePathID, static_cast<std::int16_t>(AssetBundle::kClassID),
                         firstLayout ? GetSetup().firstLayoutTree : FuzzClassTypeTree(AssetBundle::kClassID),
                         std::move(bundle));
    const char* names[] = {"Crate", "Lid", "Barrel", "Stone"};
    std::vector<std::unique_ptr<FuzzObjectHandle>> notes;
    for (std::int32_t i = 0; i < 4; ++i)
    {
        notes.push_back(std::make_unique<FuzzObjectHandle>(TextAsset::kClassID));
        auto& note = static_cast<TextAsset&>(*notes.back()->object);
        note.SetName(names[i]);
        note.SetScriptTextUnchecked(std::string("a ") + names[i]);
        writer.AddObject(note, i + 2);
    }
    writer.AddObjectData(kPreloadPathID, static_cast<std::int16_t>(PreloadData::kClassID),
                         FuzzClassTypeTree(PreloadData::kClassID), std::move(preload));
    std::string error;
    return writer.WriteToFile(path, error);
}

// Steps the main thread's share of loading until every operation is done, boundedly.
void FinishOperations(const std::vector<BackgroundLoadOperation*>& operations)
{
    PreloadManager& loader = GetPreloadManager();
    const auto allDone = [&] {
        for (BackgroundLoadOperation* operation : operations)
        {
            if (!operation->IsDone())
                return false;
        }
        return !loader.IsLoadingOrQueued();
    };
    // Yields first, then sleeps a millisecond a step: at least ten seconds on a busy machine.
    for (int step = 0; step < 10100 && !allDone(); ++step)
    {
        loader.StepMainThreadLoading();
        ThreadSleep(step < 100 ? 0.0 : 0.001);
    }
    FUZZ_CHECK(allDone());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || size > (1 << 16))
        return 0;
    Setup& setup = GetSetup();
    const int flags = data[0];
    const std::size_t bundleSize = std::min<std::size_t>(data[1] | (std::size_t(data[2]) << 8), size - 3);
    const std::vector<std::uint8_t> bundleBytes(data + 3, data + 3 + bundleSize);
    const std::vector<std::uint8_t> preloadBytes(data + 3 + bundleSize, data + size);
    const std::string path = setup.scratch + "/" + kFile;
    if (!WriteFile(path, flags, bundleBytes, preloadBytes))
        return 0;
    PersistentManager& files = *setup.files;
    FUZZ_CHECK(files.OpenDiskStream(kFile, path));

    // The preload list names objects the way a level's shared assets name them.
    if (auto* preload = dynamic_cast<PreloadData*>(
            DereferencePPtr(files.InstanceIDForPathAndFileID(kFile, kPreloadPathID))))
    {
        for (const PPtr<Object>& asset : preload->GetAssets())
            DereferencePPtr(asset.GetInstanceID());
    }

    auto* bundle =
        dynamic_cast<AssetBundle*>(DereferencePPtr(files.InstanceIDForPathAndFileID(kFile, kBundlePathID)));
    if (bundle == nullptr)
    {
        UnloadAssetBundle(kFile);
        files.CloseFile(kFile);
        return 0;
    }
    bundle->SetCachedFiles({kFile});

    // A name stored lower-cased answers with its entries; data from outside may store others,
    // which no query reaches.
    std::vector<std::string> names{"crate", "CRATE", ""};
    for (const auto& [name, info] : *bundle)
    {
        const AssetBundle::Range range = bundle->FindAssets(name);
        if (ToLower(name) == name)
            FUZZ_CHECK(range.first != range.second && range.first->first == name);
        else
            FUZZ_CHECK(range.first == range.second || range.first->first != name);
        if (names.size() < 16)
            names.push_back(name);
    }
    std::vector<BackgroundLoadOperation*> operations;
    for (const std::string& name : names)
    {
        BackgroundLoadOperation* operation = QueueAssetBundleLoadOperation(*bundle, name);
        FUZZ_CHECK(operation != nullptr);
        operations.push_back(operation);
    }
    FinishOperations(operations);
    for (BackgroundLoadOperation* operation : operations)
        operation->Release();

    std::set<std::int32_t> loaded;
    files.LoadedInstanceIDsOfPath(kFile, loaded);
    const std::int32_t bundleID = bundle->GetInstanceID();
    UnloadResourceFile(*bundle, (flags & kUnloadAll) != 0);
    FUZZ_CHECK(!files.HasOpenFile(kFile));
    FUZZ_CHECK(FindLoadedObjectByInstanceIDUnlocked(bundleID) == nullptr);
    // Detached objects stay as run-time objects, still usable; they go before the next input.
    for (std::int32_t id : loaded)
    {
        if (Object* object = FindLoadedObjectByInstanceIDUnlocked(id))
        {
            object->GetName();
            UnloadObject(id);
        }
    }
    return 0;
}
